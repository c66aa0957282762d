// The logical day: the local date of the instant shifted back by `dayStart` hours, written without
// leading zeros. Keys are compared for equality only; never order them as strings.
const HOUR_MS = 3600000;

export function dayKeyAt(ms, dayStart) {
  const d = new Date(ms - dayStart * HOUR_MS);
  return `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
}
