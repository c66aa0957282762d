// Heat colours, themed colour lookup and the SVG, bar and hero-band markup several views draw with.
import { clamp01 } from '../../shared/values.js';
import { esc } from '../../shared/esc.js';

const GREY = [198, 203, 212];
const AMBER = [230, 165, 66];
const RED = [229, 105, 76];
const CRIMSON = [214, 31, 58];
const MAGENTA = [192, 60, 220];

const rgb = (c) => `rgb(${c.join(',')})`;
const mix = (a, b, t) => a.map((v, i) => Math.round(v + (b[i] - v) * t));

export function heat(e, cfg) {
  const m = e / 60;
  const { warn, nag, warning, critical, insane } = cfg;
  // Each branch is reached only when m is at or above its lower threshold, so equal thresholds
  // never divide by zero.
  if (m < warn) return rgb(GREY);
  if (m < nag) return rgb(mix(GREY, AMBER, (m - warn) / (nag - warn)));
  if (m < warning) return rgb(mix(AMBER, RED, (m - nag) / (warning - nag)));
  if (m < critical) return rgb(mix(RED, CRIMSON, (m - warning) / (critical - warning)));
  if (m < insane) return rgb(mix(CRIMSON, MAGENTA, (m - critical) / (insane - critical)));
  return rgb(MAGENTA);
}

export const CVAR_FALLBACK = {
  '--sit': '#2b2e35', '--mint': '#9aa0ab', '--track': '#e9f6f0', '--baseline': '#c7d6cf',
  '--deep': '#2b2e35', '--coral': '#e8724d',
};

// The palette comes from the root's classes (the theme) and, in tests, its inline style. Reading a
// computed style makes the engine restyle everything a redraw just wrote, so the values are kept
// until either changes.
let palette = { root: null, key: '', values: new Map() };

export function cvar(name) {
  let v = '';
  try {
    const root = document.getElementById('mt');
    if (root) {
      const key = `${root.className}|${root.getAttribute('style') ?? ''}`;
      if (palette.root !== root || palette.key !== key) palette = { root, key, values: new Map() };
      if (!palette.values.has(name)) palette.values.set(name, getComputedStyle(root).getPropertyValue(name).trim());
      v = palette.values.get(name);
    }
  } catch {
    v = '';
  }
  return v || CVAR_FALLBACK[name] || '#9aa0ab';
}

export function smooth(pts, W, H, pad, maxv) {
  const max = maxv ?? Math.max(...pts);
  const min = Math.min(...pts, 0);
  const range = max - min || 1;
  const step = W / (pts.length - 1);
  const points = pts.map((v, i) => ({ x: i * step, y: H - ((v - min) / range) * (H - 2 * pad) - pad }));
  let d = `M${points[0].x},${points[0].y}`;
  for (let i = 1; i < points.length; i++) {
    const p = points[i - 1];
    const q = points[i];
    const cx = (p.x + q.x) / 2;
    d += ` C${cx},${p.y} ${cx},${q.y} ${q.x},${q.y}`;
  }
  return { d, points };
}

export function areaChart(pts, W, H, col, id, maxv) {
  const { d } = smooth(pts, W, H, 8, maxv);
  const c = esc(col);
  return `<svg width="100%" height="${H}" viewBox="0 0 ${W} ${H}" preserveAspectRatio="none">`
    + `<defs><linearGradient id="${esc(id)}" x1="0" y1="0" x2="0" y2="1">`
    + `<stop offset="0" stop-color="${c}" stop-opacity="0.4"/><stop offset="1" stop-color="${c}" stop-opacity="0"/>`
    + '</linearGradient></defs>'
    + `<path class="mt-afill" d="${d} L${W},${H} L0,${H} Z" fill="url(#${esc(id)})"/>`
    + `<path class="mt-aline" d="${d}" fill="none" stroke="${c}" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>`
    + '</svg>';
}


function progressCircle(cx, r, width, stroke, frac) {
  const C = 2 * Math.PI * r;
  return `<circle class="mt-gring" cx="${cx}" cy="${cx}" r="${r}" fill="none" stroke="${stroke}" `
    + `stroke-width="${width}" stroke-linecap="round" stroke-dasharray="${C}" `
    + `stroke-dashoffset="${C * (1 - clamp01(frac))}" transform="rotate(-90 ${cx} ${cx})"/>`;
}

const track = (cx, r, width, stroke) =>
  `<circle cx="${cx}" cy="${cx}" r="${r}" fill="none" stroke="${stroke}" stroke-width="${width}"/>`;

export function ringGauge(frac) {
  return '<svg width="158" height="158" viewBox="0 0 158 158">'
    + `<defs><linearGradient id="mtgg" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${esc(cvar('--sit'))}"/>`
    + '<stop offset="1" stop-color="#9aa0ab"/></linearGradient></defs>'
    + track(79, 62, 15, esc(cvar('--track')))
    + progressCircle(79, 62, 15, 'url(#mtgg)', frac)
    + '</svg>';
}

export function miniGauge(frac, col) {
  return '<svg width="92" height="92" viewBox="0 0 92 92">'
    + track(46, 38, 10, esc(cvar('--track')))
    + progressCircle(46, 38, 10, esc(col), frac)
    + '</svg>';
}

const RING_RADII = [60, 46, 32];
export function activityRingsReal(rings) {
  const parts = rings.slice(0, 3).map(([col, frac], i) =>
    track(74, RING_RADII[i], 11, 'rgba(255,255,255,.16)') + progressCircle(74, RING_RADII[i], 11, esc(col), frac));
  return `<svg width="148" height="148" viewBox="0 0 148 148">${parts.join('')}</svg>`;
}

export function barsHTML(vals, labels, hiIdx) {
  const mx = Math.max(1, ...vals.map((v) => Number(v) || 0));
  const axis = `<div class="mt-yax"><span>${mx}</span><span>${Math.round(mx / 2)}</span><span>0</span></div>`;
  const cols = vals.map((v, i) => {
    const h = Math.max(3, Math.round(((Number(v) || 0) / mx) * 100));
    return `<div class="mt-bg"><div class="mt-bw"><div class="mt-bb${i === hiIdx ? ' hi' : ''}" style="height:${h}%"></div></div>`
      + `<div class="mt-bx">${esc(labels[i] ?? '')}</div></div>`;
  });
  return axis + cols.join('');
}

// The hero band of the Habits and Breaks tabs: its two decorative layers around a row.
export const heroBand = (row) =>
  `<div class="mt-hero"><div class="mt-hsphere"></div><div class="mt-htopo"></div><div class="mt-hrow">${row}</div></div>`;
