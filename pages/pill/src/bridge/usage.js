// The usage document in memory: per-day application seconds, hours, icons and rollups.
import { putInOrder } from '../../../shared/byte-order.js';
import { hasOwn, isObject as isObj, num } from '../../../shared/values.js';

// The program's own windows are never accounted to an application (its file name here, and the
// name it has on Windows, which old usage documents may carry).
export const OWN_NAMES = new Set(['fernstroll', 'fernstroll.exe']);

// What load_usage answered, as the document to keep in memory.
export function asUsage(v) {
  return isObj(v) ? v : {};
}

// Whether seconds of this application (as get_active_app answered it) go into the usage document.
export function isTracked(app, noTrack) {
  const key = app.toLowerCase();
  if (key === '' || OWN_NAMES.has(key)) return false;
  return !(isObj(noTrack) && noTrack[key] === true);
}

// Every key the engine adds to the document goes in at its place in byte order (putInOrder), so
// the document is saved as it is and the native side writes its text unchanged.

// One counted second of `app` on logical day `day` in local clock hour `hour`.
// Answers whether that created the day's entry.
export function countSecond(usage, app, day, hour) {
  let newDay = false;
  if (!isObj(usage[day])) {
    putInOrder(usage, day, {});
    newDay = true;
  }
  const entry = usage[day];
  putInOrder(entry, app, num(entry[app]) + 1);
  if (!isObj(usage._hours)) putInOrder(usage, '_hours', {});
  if (!Array.isArray(usage._hours[day])) putInOrder(usage._hours, day, new Array(24).fill(0));
  const hours = usage._hours[day];
  hours[hour] = num(hours[hour]) + 1;
  return newDay;
}

export function hasIcon(usage, app) {
  return isObj(usage._icons) && hasOwn(usage._icons, app);
}

export function storeIcon(usage, app, icon) {
  if (!isObj(usage._icons)) putInOrder(usage, '_icons', {});
  putInOrder(usage._icons, app, icon);
}
