// The Graphs tab: "Screen time analytics", its switches, legend and hover.
import { cvar } from './charts.js';
import { $, setText } from '../../shared/dom.js';
import { esc } from '../../shared/esc.js';
import { saBuildChart, saGeo, saHoverHTML, saHoverParts, saHoverReads, saLines } from './graphs-draw.js';
import { saCompute, saDefaults, saFmt, saSeriesTotal } from './graphs-model.js';
import { viewData } from './state.js';
import { pageBox, pointerPoint } from './tooltip.js';
import { callView } from './views.js';

// The view state: page memory only, never saved.
export const sa = { ...saDefaults(), rt: null };

// What the last redraw drew: the hover reads this model and the points of the lines drawn from it,
// so a pointer move never recomputes or redraws the chart and never asks the engine for geometry.
const drawn = { model: null, g: null, lines: [] };
const hoverFrame = { asked: false, px: null };

const RESIZE_QUIET_MS = 150;
const SEGS = [
  ['saMetricSeg', 'data-sametric', 'metric'], ['saViews', 'data-saview', 'view'], ['saGran', 'data-sagran', 'gran'],
  ['saShape', 'data-sashape', 'shape'], ['saModes', 'data-samode', 'mode'],
];

const seg = (id, attr, items) => `<div id="${id}" class="sa-seg">${
  items.map(([value, label], i) => `<button class="sa-sgb${i ? '' : ' on'}" ${attr}="${value}">${label}</button>`).join('')}</div>`;

const WAVE = '<svg viewBox="0 0 16 16" aria-hidden="true"><path d="M1.5 9c2-5 3.5-5 5-1s3 4 5 0 2.5-3 3-2.5"/></svg>';

export const PANEL = '<div class="mt-card mt-sacard">'
  + '<div class="mt-satop"><div class="mt-satitle"><div class="mt-sah">Screen time analytics</div>'
  + '<span id="saSub" class="lk lk-btn" title="Right-click the chart or click here to change day labels">this week · by category</span></div>'
  + `<div class="sa-toprail"><label class="sa-smooth" title="Line smoothness">${WAVE}`
  + '<input id="saSmooth" class="sa-range" type="range" min="0" max="100" value="50" aria-label="Line smoothness"></label>'
  + seg('saMetricSeg', 'data-sametric', [['screen', 'Active'], ['breaks', 'Breaks']])
  + seg('saViews', 'data-saview', [['historical', 'Historical'], ['categories', 'Categories'], ['goal', 'Goal']])
  + '</div></div>'
  + '<div class="mt-sametric"><span id="saTotal" class="mt-sabig tnum">0m</span>'
  + '<span class="mt-salbl"><span id="saMetricLabel">total this week</span> · <span id="saDelta" class="mt-sadelta"></span></span>'
  + '<div class="mt-grow"></div>'
  + seg('saGran', 'data-sagran', [['day', 'Day'], ['week', 'Week']])
  + seg('saShape', 'data-sashape', [['cumulative', 'Cumulative'], ['rate', 'Rate']])
  + seg('saModes', 'data-samode', [['area', 'Area'], ['lines', 'Lines'], ['glow', 'Glow']])
  + '</div>'
  + '<div id="saChartWrap" class="mt-sachart"><div id="saChart"></div><div id="saTip" class="sa-tiplayer"></div></div>'
  + '<div id="saLegend" class="sa-legend"></div>'
  + '</div>';

const frame = (fn) => (globalThis.requestAnimationFrame ?? ((f) => setTimeout(f, 16)))(fn);

function legendHTML(model) {
  return model.series.map((s) => `<button class="sa-chip${sa.hidden[s.name] ? ' off' : ''}" data-satoggle="${esc(s.name)}">`
    + `<i class="sa-cdot" style="color:${esc(s.col)}"></i>${esc(s.name)}`
    + `<span class="sa-cval">${esc(saFmt(saSeriesTotal(s, sa.shape)))}</span></button>`).join('');
}

// The hover layer is built once per drawn chart and set of readings; a pointer move over the same
// chart then only moves the crosshair, the dots and the tip and rewrites its texts (a rebuild per
// frame makes the engine restyle and lay out the whole layer again).
const layer = { model: null, key: null };

function moveHover(host, p) {
  const cross = host.querySelector('.sa-cross');
  cross.setAttribute('x1', String(p.x));
  cross.setAttribute('x2', String(p.x));
  host.querySelectorAll('.sa-hdot').forEach((dot, i) => {
    dot.setAttribute('cx', String(p.x));
    dot.setAttribute('cy', String(p.dots[i]));
  });
  host.querySelector('.sa-tip').style.left = `${p.left}px`;
  host.querySelector('.sa-tiph').textContent = p.head;
  host.querySelectorAll('.sa-trv').forEach((v, i) => { v.textContent = p.values[i]; });
}

function paintHover() {
  const host = $('saTip');
  if (!host) return;
  const { model, g } = drawn;
  if (!sa.hover || !model) {
    host.innerHTML = '';
    layer.model = null;
    return;
  }
  const wrap = $('saChartWrap');
  const boxW = (wrap && pageBox(wrap).width) || g.W;
  const reads = saHoverReads(model, g, sa.hover.x, sa, drawn.lines);
  const key = reads.map((r) => `${r.name}\n${r.col}`).join('\n\n');
  if (layer.model === model && layer.key === key && host.querySelector('.sa-tip')) {
    moveHover(host, saHoverParts(model, g, sa.hover.x, reads, boxW));
    return;
  }
  host.innerHTML = saHoverHTML(model, g, sa.hover.x, reads, boxW);
  Object.assign(layer, { model, key });
}

// At most one hover redraw per frame, for the last pointer position of that frame.
function flushHover() {
  hoverFrame.asked = false;
  const wrap = $('saChartWrap');
  const { g } = drawn;
  if (hoverFrame.px === null || !wrap || !g) return;
  const box = pageBox(wrap);
  if (!(box.width > 0)) return;
  const x = ((hoverFrame.px - box.left) / box.width) * g.W;
  sa.hover = { x: Math.min(g.W - g.rp, Math.max(g.x0, x)) };
  paintHover();
}

export function saMove(ev) {
  hoverFrame.px = pointerPoint(ev).x;
  if (hoverFrame.asked) return;
  hoverFrame.asked = true;
  frame(flushHover);
}

export function saLeave() {
  hoverFrame.px = null;
  sa.hover = null;
  layer.model = null;
  const host = $('saTip');
  if (host) host.innerHTML = '';
}

function onSubClick(ev) {
  ev.stopPropagation();
  const r = pageBox(ev.currentTarget);
  callView('openDayFmtMenu', r.left, r.bottom + 4);
}

function onResize() {
  clearTimeout(sa.rt);
  sa.rt = setTimeout(() => renderScreenAnalytics(false), RESIZE_QUIET_MS);
}

function installOnce(chart) {
  if (chart.dataset.wired) return;
  chart.dataset.wired = '1';
  const wrap = $('saChartWrap');
  wrap?.addEventListener('mousemove', saMove);
  wrap?.addEventListener('mouseleave', saLeave);
  $('saSub')?.addEventListener('click', onSubClick);
  window.addEventListener('resize', onResize);
}

export function renderScreenAnalytics(animate = false) {
  const chart = $('saChart');
  if (!chart) return;
  installOnce(chart);
  const d = viewData();
  const model = saCompute(d, sa, { mint: cvar('--mint') });
  // A hidden tab has no box to measure, and asking would lay out the page the usage redraw just
  // wrote: the fixed geometry, as a measure of nothing gives.
  const g = chart.closest('[data-panel]')?.hidden ? saGeo(null) : saGeo($('saChartWrap'));
  drawn.model = model;
  drawn.g = g;
  drawn.lines = saLines(model, g, sa);
  setText('saSub', model.sub);
  setText('saTotal', model.total);
  setText('saMetricLabel', model.metricLabel);
  const delta = $('saDelta');
  if (delta) {
    delta.textContent = model.delta.txt;
    delta.className = `mt-sadelta ${model.delta.cls}`;
  }
  chart.innerHTML = saBuildChart(model, g, sa, animate, d.now, drawn.lines);
  const legend = $('saLegend');
  if (legend) legend.innerHTML = legendHTML(model);
  for (const [id, attr, key] of SEGS) {
    for (const b of document.querySelectorAll(`#${id} [${attr}]`)) b.classList.toggle('on', b.getAttribute(attr) === sa[key]);
  }
  const metric = $('saMetricSeg');
  if (metric) metric.hidden = sa.view === 'goal';
  paintHover();
}

// The legend menu's edits of the hidden set; its caller redraws.
export function isolateSeries(name) {
  for (const s of drawn.model?.series ?? []) sa.hidden[s.name] = s.name !== name;
}
export function showAllSeries() {
  sa.hidden = {};
}
export function toggleSeries(name) {
  sa.hidden[name] = !sa.hidden[name];
}

// A switch acts only on a value it does not already hold.
const switchTo = (key, { clearHover = true, also } = {}) => (value) => {
  if (sa[key] === value) return;
  sa[key] = value;
  also?.();
  if (clearHover) saLeave();
  renderScreenAnalytics(true);
};

function onInput(ev) {
  if (ev.target?.id !== 'saSmooth') return;
  sa.smooth = Number(ev.target.value) / 100;
  renderScreenAnalytics(false);
}

export function resetGraphsState() {
  Object.assign(sa, saDefaults());
  drawn.model = null;
  drawn.g = null;
  layer.model = null;
  hoverFrame.asked = false;
  hoverFrame.px = null;
}

export const graphsView = {
  name: 'graphs',
  tab: 'graphs',
  panel: PANEL,
  provides: { renderScreenAnalytics },
  clicks: {
    'data-saview': switchTo('view'),
    'data-sametric': switchTo('metric', { also: () => { sa.hidden = {}; } }),
    'data-sagran': switchTo('gran'),
    'data-sashape': switchTo('shape'),
    'data-samode': switchTo('mode', { clearHover: false }),
    'data-satoggle': (name) => {
      toggleSeries(name);
      renderScreenAnalytics(true);
    },
  },
  listeners: { input: onInput },
  afterOpen: () => renderScreenAnalytics(true),
};

