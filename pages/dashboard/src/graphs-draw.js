// Drawing "Screen time analytics": the chart's SVG and the hover layer, as markup built from a
// chart model (graphs-model.js) and the chart geometry. Nothing here touches the page.
import { esc } from '../../shared/esc.js';
import { saDisplayVals, saFmt, saTension, SA_WKCOL } from './graphs-model.js';

// The fixed geometry while the tab is hidden (nothing to measure).
export const SA_G = { W: 860, x0: 48, rp: 16, pt: 20, pb: 336, xlY: 357, H: 370 };
const TIP_EDGE = 94;

// box: { clientWidth, clientHeight } of the chart box, or nothing.
export function saGeo(box) {
  const W = box?.clientWidth ?? 0;
  const H = box?.clientHeight ?? 0;
  if (W > 60 && H > 60) return { W, x0: 48, rp: 16, pt: 20, pb: H - 36, xlY: H - 14, H };
  return { ...SA_G };
}

const r2 = (v) => Math.round(v * 100) / 100;

export function saScales(model, g) {
  const pw = g.W - g.x0 - g.rp;
  return {
    pw,
    xf: (i) => g.x0 + (i * pw) / Math.max(1, model.N - 1),
    y: (v) => g.pb - (v / model.yMax) * (g.pb - g.pt),
  };
}

// Segment i (from point i - 1 to point i) of the curve through the points: its end points and
// controls. Tension 0 gives straight segments.
function segment(pts, i, t) {
  const n = pts.length;
  const p0 = pts[Math.max(0, i - 2)];
  const p1 = pts[i - 1];
  const p2 = pts[i];
  const p3 = pts[Math.min(n - 1, i + 1)];
  return [
    p1,
    [p1[0] + ((p2[0] - p0[0]) * t) / 6, p1[1] + ((p2[1] - p0[1]) * t) / 6],
    [p2[0] - ((p3[0] - p1[0]) * t) / 6, p2[1] - ((p3[1] - p1[1]) * t) / 6],
    p2,
  ];
}

const pair = (p) => `${r2(p[0])},${r2(p[1])}`;

export function saPath(pts, t) {
  if (pts.length < 2) return `M${pair(pts[0] ?? [0, 0])}`;
  let d = `M${pair(pts[0])}`;
  for (let i = 1; i < pts.length; i++) {
    const [, c1, c2, p2] = segment(pts, i, t);
    d += ` C${pair(c1)} ${pair(c2)} ${pair(p2)}`;
  }
  return d;
}

const bez = (a, b, c, e, u) => {
  const v = 1 - u;
  return v * v * v * a + 3 * v * v * u * b + 3 * v * u * u * c + u * u * u * e;
};

// The height of the drawn curve at chart x, from the same segments the path is made of. The
// points are evenly spaced and their controls lie between them, so x only grows along a segment.
export function saCurveY(pts, t, x) {
  if (!pts.length) return null;
  if (x <= pts[0][0]) return pts[0][1];
  const last = pts.length - 1;
  if (x >= pts[last][0]) return pts[last][1];
  let i = 1;
  while (pts[i][0] < x) i++;
  const [p1, c1, c2, p2] = segment(pts, i, t);
  let lo = 0;
  let hi = 1;
  for (let k = 0; k < 30; k++) {
    const mid = (lo + hi) / 2;
    if (bez(p1[0], c1[0], c2[0], p2[0], mid) < x) lo = mid;
    else hi = mid;
  }
  return bez(p1[1], c1[1], c2[1], p2[1], (lo + hi) / 2);
}

// The values each series draws: series 0 stops at the clip index; blurred by the smoothness.
export function saDrawnValues(model, i, smooth) {
  const s = model.series[i];
  const cut = i === 0 && model.clipIdx !== null ? s.data.slice(0, model.clipIdx + 1) : s.data;
  return saDisplayVals(cut, smooth);
}

const text = (x, y, anchor, body, cls = 'sa-t') =>
  `<text class="${cls}" x="${r2(x)}" y="${r2(y)}" text-anchor="${anchor}">${esc(body)}</text>`;

function liveStamp(now) {
  const t = new Date(now);
  const h = t.getHours();
  return `live ${h % 12 || 12}:${String(t.getMinutes()).padStart(2, '0')}${h < 12 ? 'a' : 'p'}`;
}

// The drawn points of each series (null for one hidden or with fewer than two values left).
export function saLines(model, g, vs) {
  const { xf, y } = saScales(model, g);
  return model.series.map((s, i) => {
    if (vs.hidden[s.name]) return null;
    const vals = saDrawnValues(model, i, vs.smooth);
    return vals.length < 2 ? null : { pts: vals.map((v, k) => [xf(k), y(v)]) };
  });
}

// vs: the view state ({ mode, smooth, hidden }); anim: draw the lines on; now: the clock instant
// the live stamp shows.
export function saBuildChart(model, g, vs, anim, now = Date.now(), lines = saLines(model, g, vs)) {
  const { xf, y } = saScales(model, g);
  const right = g.W - g.rp;
  const out = [];
  out.push('<defs><filter id="saGl" x="-20%" y="-60%" width="140%" height="220%">'
    + '<feGaussianBlur stdDeviation="4"/></filter>');
  model.series.forEach((s, i) => {
    out.push(`<linearGradient id="saF${i}" x1="0" y1="0" x2="0" y2="1">`
      + `<stop offset="0" stop-color="${esc(s.col)}" stop-opacity="0.45"/>`
      + `<stop offset="1" stop-color="${esc(s.col)}" stop-opacity="0"/></linearGradient>`);
  });
  out.push('</defs>');

  for (const [v, label] of model.yTicks) {
    const yy = r2(y(v));
    out.push(`<line class="sa-grid" x1="${g.x0}" x2="${right}" y1="${yy}" y2="${yy}"/>`, text(g.x0 - 10, yy + 3.5, 'end', label));
  }
  const lastTick = model.ticks.length - 1;
  model.ticks.forEach(([idx, label], k) => {
    const anchor = k === 0 ? 'start' : k === lastTick ? 'end' : 'middle';
    out.push(text(xf(idx), g.xlY, anchor, label));
  });

  const ref = model.refLine;
  if (ref) {
    if (ref.pts) {
      const pts = ref.pts.map((v, i) => `${r2(xf(i))},${r2(y(v))}`).join(' ');
      out.push(`<polyline class="sa-limit" points="${pts}"/>`);
    } else {
      out.push(`<line class="sa-limit" x1="${g.x0}" x2="${right}" y1="${r2(y(ref.v))}" y2="${r2(y(ref.v))}"/>`);
    }
    out.push(text(right, y(ref.v) - 7, 'end', ref.label, 'sa-t sa-limlbl'));
  }

  const t = saTension(vs.smooth);
  const zeroPts = lines[0]?.pts ?? null;
  lines.forEach((line, i) => {
    if (!line) return;
    const { pts } = line;
    const d = saPath(pts, t);
    const col = esc(model.series[i].col);
    if (vs.mode === 'area') {
      out.push(`<path d="${d} L${r2(pts.at(-1)[0])},${g.pb} L${r2(pts[0][0])},${g.pb} Z" fill="url(#saF${i})" stroke="none"/>`);
    } else if (vs.mode === 'glow') {
      out.push(`<path d="${d}" fill="none" stroke="${col}" stroke-width="6" opacity="0.5" filter="url(#saGl)"/>`);
    }
    out.push(`<path id="saLine${i}" class="sa-line${anim ? ' sa-draw' : ''}" d="${d}" pathLength="1" `
      + `stroke="${col}" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round" fill="none"/>`);
  });

  if (ref && zeroPts) {
    const data = model.series[0].data;
    zeroPts.forEach(([px, py], k) => {
      const limit = ref.pts ? ref.pts[k] : ref.v;
      const over = data[k] > limit;
      out.push(`<circle class="sa-mark${over ? ' over' : ''}" cx="${r2(px)}" cy="${r2(py)}" r="4"`
        + `${over ? '' : ` stroke="${esc(model.series[0].col)}"`}/>`);
    });
  }

  if (model.now !== null && zeroPts) {
    const [lx, ly] = zeroPts.at(-1);
    const col = SA_WKCOL[0];
    const left = lx > 0.84 * g.W;
    out.push(`<g class="sa-live" style="color:${col}">`
      + `<line x1="${r2(lx)}" x2="${r2(lx)}" y1="${g.pt}" y2="${r2(ly)}" stroke="currentColor" stroke-width="1" opacity="0.22"/>`
      + `<circle class="sa-ping" cx="${r2(lx)}" cy="${r2(ly)}" r="5"/>`
      + `<circle class="sa-ping b" cx="${r2(lx)}" cy="${r2(ly)}" r="5"/>`
      + `<circle class="sa-livedot" cx="${r2(lx)}" cy="${r2(ly)}" r="4"/>`
      + text(left ? lx - 5 : lx + 5, g.pt - 4, left ? 'end' : 'start', liveStamp(now), 'sa-stamp')
      + '</g>');
  }

  return `<svg class="sa-svg" viewBox="0 0 ${g.W} ${g.H}" preserveAspectRatio="none">${out.join('')}</svg>`;
}

// One reading per visible series at chart x: { name, col, y, v } with y the line's height and v
// its value in minutes (a line not drawn reads the bottom, 0). Today's line reads nothing past its
// clip point: it has no values there yet. lines: saLines of the drawn chart.
export function saHoverReads(model, g, x, vs, lines) {
  const { xf } = saScales(model, g);
  const t = saTension(vs.smooth);
  const reads = [];
  model.series.forEach((s, i) => {
    if (vs.hidden[s.name]) return;
    if (i === 0 && model.clipIdx !== null && x > xf(model.clipIdx) + 0.5) return;
    const height = lines[i] ? saCurveY(lines[i].pts, t, x) : g.pb;
    reads.push({ name: s.name, col: s.col, y: height, v: Math.max(0, ((g.pb - height) / (g.pb - g.pt)) * model.yMax) });
  });
  return reads;
}

export const saHoverIndex = (model, g, x) => {
  const pw = g.W - g.x0 - g.rp;
  return Math.min(model.N - 1, Math.max(0, Math.round(((x - g.x0) / pw) * (model.N - 1))));
};

// What the hover layer shows at chart x, as the texts and numbers its markup carries: the
// crosshair's x, each dot's height, the tip's centre, its head and each value. boxW: the chart
// box's width in page pixels.
export function saHoverParts(model, g, x, reads, boxW) {
  const centre = Math.min(Math.max((x / g.W) * boxW, TIP_EDGE), Math.max(TIP_EDGE, boxW - TIP_EDGE));
  return {
    x: r2(x),
    dots: reads.map((r) => r2(r.y)),
    left: r2(centre),
    head: model.labelAt(saHoverIndex(model, g, x)),
    values: reads.map((r) => saFmt(r.v)),
  };
}

// The crosshair, its dots and the tooltip.
export function saHoverHTML(model, g, x, reads, boxW) {
  const p = saHoverParts(model, g, x, reads, boxW);
  const dots = reads.map((r, i) => `<circle cx="${p.x}" cy="${p.dots[i]}" r="4.5" class="sa-hdot" stroke="${esc(r.col)}"/>`).join('');
  const svg = `<svg class="sa-hsvg" viewBox="0 0 ${g.W} ${g.H}" preserveAspectRatio="xMidYMid meet">`
    + `<line class="sa-cross" x1="${p.x}" x2="${p.x}" y1="${g.pt}" y2="${g.pb}"/>${dots}</svg>`;
  const rows = reads.map((r, i) => `<div class="sa-tr"><i class="sa-trd" style="background:${esc(r.col)}"></i>`
    + `<span class="sa-trn">${esc(r.name)}</span><span class="sa-trv tnum">${esc(p.values[i])}</span></div>`).join('');
  return `${svg}<div class="sa-tip" style="left:${p.left}px"><div class="sa-tiph">${esc(p.head)}</div>${rows}</div>`;
}
