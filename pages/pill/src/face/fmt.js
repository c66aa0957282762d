// Clock text of the pill's timer: m:ss, h:mm:ss, then d:hh:mm:ss (days are not capped).
import { pad2 } from '../../../shared/format.js';

export function timerClock(sec) {
  const n = Math.floor(Number(sec));
  const s = Number.isFinite(n) && n > 0 ? n : 0;
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = s % 60;
  if (d > 0) return `${d}:${pad2(h)}:${pad2(m)}:${pad2(r)}`;
  if (h > 0) return `${h}:${pad2(m)}:${pad2(r)}`;
  return `${m}:${pad2(r)}`;
}
