// Duration, hour and count formats shared by every dashboard view, and the one markup escape.
import { pad2 } from '../../shared/format.js';

// Durations are whole seconds; anything absent or unreadable counts as 0.
const secs = (sec) => Math.floor(Number(sec) || 0);

// m:ss under an hour, then "1h 05m".
export function fmtShort(sec) {
  const s = secs(sec);
  if (s >= 3600) return `${Math.floor(s / 3600)}h ${pad2(Math.floor((s % 3600) / 60))}m`;
  return `${Math.floor(s / 60)}:${pad2(s % 60)}`;
}

export function clock(sec) {
  const s = secs(sec);
  return `${Math.floor(s / 60)}:${pad2(s % 60)}`;
}

export function fmtLong(sec) {
  const s = secs(sec);
  if (s >= 86400) return `${Math.floor(s / 86400)}d ${Math.floor((s % 86400) / 3600)}h`;
  if (s >= 3600) return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
  return `${Math.floor(s / 60)}m`;
}

export function dur(sec) {
  return secs(sec) >= 3600 ? fmtLong(sec) : clock(sec);
}

export function fmtDHM(sec) {
  const s = secs(sec);
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  const parts = [];
  if (d) parts.push(`${d}d`);
  if (h) parts.push(`${h}h`);
  if (m || !parts.length) parts.push(`${m}m`);
  return parts.join(' ');
}

const twelve = (h) => h % 12 || 12;

export function fmtHour(h) {
  if (h < 0) return '';
  return `${twelve(h)}${h < 12 ? 'am' : 'pm'}`;
}

export function hourShort(h) {
  if (h < 0) return '';
  return `${twelve(h)}${h < 12 ? 'a' : 'p'}`;
}

// "1 day", "0 days", "3 days"
export const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;
