// Small value checks shared by the bridge modules.
export function isObj(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// A stored count: a finite number, else 0.
export function num(v) {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

export function hasOwn(o, k) {
  return Object.prototype.hasOwnProperty.call(o, k);
}
