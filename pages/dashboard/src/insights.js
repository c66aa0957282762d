// The Insights tab: the metric strip, active versus break, the 7 × 24 heatmap, the category bars,
// the application table and the facts, with their hover tooltips.
import { num } from '../../shared/values.js';
import { appIcon, catInfo, iconUrl } from './catalog.js';
import { ringGauge } from './charts.js';
import { dayLabel, saShortWd } from './daylabel.js';
import { $ } from '../../shared/dom.js';
import { dur, fmtDHM, fmtHour, fmtLong, hourShort, plural } from './format.js';
import { esc } from '../../shared/esc.js';
import {
  aggregate, breaksOn, dayEntry, dayTotalSec, daysForSpan, historyIndex, hoursOn, isToday, lastDays, logicalHours,
  longestOn, nightSecOn, offOn, peakHour, todayKey,
} from './readers.js';
import { viewData } from './state.js';
import { guarded } from './views.js';
import { insTipHide, insTipShow, PAGE_ZOOM, pageBox, pointerPoint } from './tooltip.js';

const ALL_TIME = 3;
export const SPAN_NAMES = ['Today', 'This week', 'This month', 'All time'];
const spanOf = (d) => (d.span >= 0 && d.span < ALL_TIME ? d.span : ALL_TIME);

const sum = (list, f) => list.reduce((t, x) => t + f(x), 0);

// Tooltip state of the latest draw, read by the hover handlers.
// insWired: the heatmap grid the hover handlers sit on (they stay as long as it does).
export const tips = { stCats: [], stSplit: { active: 0, brk: 0, pct: 0 }, stHeatCells: [], insWired: null };

// The range's figures: everything the strip, the bars, the table and the facts show.
export function insightsModel(d) {
  const span = spanOf(d);
  const days = daysForSpan(d, span);
  const allTime = span === ALL_TIME;
  // All time reads every stored day: from the one pass over the history the other views share.
  const index = allTime ? historyIndex(d) : null;
  const agg = allTime ? aggregate(d, days, index.apps()) : aggregate(d, days);
  const elapsed = num(d.hud?.elapsed);
  const breaks = allTime ? num(d.life?.breaks) : sum(days, (dk) => breaksOn(d, dk));
  const longest = allTime
    ? Math.max(num(d.life?.longestSitSec), elapsed)
    : Math.max(elapsed, ...days.map((dk) => longestOn(d, dk)));
  const withEntry = allTime ? index.withEntry : days.filter((dk) => dayEntry(d, dk) !== null).length;
  const dayCount = span === 0 ? 1 : Math.max(1, withEntry);
  return {
    span, days, agg, breaks, longest, dayCount,
    average: agg.total / dayCount,
    reclaimed: allTime ? index.offAll : sum(days, (dk) => offOn(d, dk)),
    night: allTime ? index.nightAll : sum(days, (dk) => nightSecOn(d, dk)),
    peak: peakHour(d, todayKey(d)),
    streak: num(d.life?.currentStreak),
  };
}

export function mcell(label, value) {
  return `<div class="mt-mcell"><div class="mt-ml">${esc(label)}</div><div class="mt-mv tnum">${esc(value)}</div></div>`;
}

export function metricsHTML(m) {
  return mcell('Apps used', m.agg.apps.length) + mcell('Breaks', m.breaks)
    + mcell('Longest sit', dur(m.longest)) + mcell('Average', dur(m.average));
}

export const emptyText = (span) => (span === 0
  ? 'No screen activity yet today — start using your PC and it fills in.'
  : 'No activity tracked for this range yet.');
const emptyHTML = (span) => `<div class="mt-empty">${emptyText(span)}</div>`;

export function catBarsHTML(cats, span) {
  if (!cats.length) return emptyHTML(span);
  const top = cats[0].sec || 1;
  return cats.map((c, i) => {
    const h = Math.max(6, Math.round((c.sec / top) * 100));
    return `<div class="mt-vb" data-i="${i}"><div class="mt-vbw"><div class="mt-vbb${i % 2 ? ' alt' : ''}" style="height:${h}%"></div></div>`
      + `<div class="mt-vbx">${esc(c.cat)}</div></div>`;
  }).join('');
}

// icon(a, icons, c): the row's icon markup.
export function tableHTML(agg, icons, span, icon = appIcon) {
  if (!agg.apps.length) return emptyHTML(span);
  const first = agg.apps[0].sec || 1;
  const total = agg.total || 1;
  return agg.apps.map((a) => {
    const c = catInfo(a.cat);
    const w = Math.max(3, Math.round((a.sec / first) * 100));
    return `<div class="mt-trow" data-exe="${esc(a.exe)}" data-dur="${esc(fmtDHM(a.sec))}">`
      + `<div class="mt-tapp">${icon(a, icons, c)}<div class="mt-tnm"><div class="mt-tname">${esc(a.name)}</div><div class="mt-tsub">${esc(a.sub)}</div></div></div>`
      + `<div><span class="mt-tchip" style="${esc(c.chip)}">${esc(a.cat)}</span></div>`
      + `<div class="mt-ttime tnum">${esc(fmtDHM(a.sec))}</div>`
      + `<div class="mt-tshare"><div class="mt-tbar"><div class="mt-tfill" style="width:${w}%;background:${esc(c.fill)}"></div></div>`
      + `<span class="mt-tpct tnum">${Math.round((a.sec / total) * 100)}%</span></div></div>`;
  }).join('');
}

// [emoji, text markup] per fact that applies, in order. Names are escaped here.
export function facts(m) {
  const { agg } = m;
  const out = [];
  const top = agg.apps[0];
  if (top) out.push(['🏆', `Most time in <b>${esc(top.name)}</b> — ${dur(top.sec)}`]);
  const cat = agg.cats[0];
  if (cat) out.push(['🎯', `Busiest category: <b>${esc(cat.cat)}</b> (${dur(cat.sec)})`]);
  out.push(['🧩', `Touched <b>${plural(agg.apps.length, 'app')}</b> across ${agg.cats.length} categories`]);
  if (m.peak >= 0) out.push(['⚡', `Most active around <b>${fmtHour(m.peak)}</b>`]);
  if (m.breaks > 0) out.push(['☕', `<b>${m.breaks} breaks</b> — about one every ${Math.round(agg.total / 60 / m.breaks)} min`]);
  if (m.longest > 0) out.push(['🪑', `Longest unbroken sit: <b>${dur(m.longest)}</b>`]);
  if (m.reclaimed > 0) out.push(['🌿', `<b>${dur(m.reclaimed)}</b> reclaimed away from screens`]);
  if (m.night > 60) out.push(['🦉', `<b>${dur(m.night)}</b> of late-night screen time`]);
  else out.push(['🌙', 'No late-night screen time — nice']);
  if (m.streak > 1) out.push(['🔥', `<b>${m.streak}-day</b> tracking streak`]);
  const movies = Math.round(agg.total / 3600 / 2);
  if (movies >= 1) out.push(['🎬', `That's about <b>${plural(movies, 'movie')}</b> of screen time`]);
  out.push(['📊', `About <b>${dur(agg.total / m.dayCount)}</b> ${m.span === 0 ? 'so far today' : 'a day on average'}`]);
  return out;
}

const factsHTML = (list) => list.map(([emoji, text]) =>
  `<div class="mt-inr"><span class="mt-inico">${emoji}</span><span class="mt-int">${text}</span></div>`).join('');

// The table with its pictures kept: a new <img> per row per redraw has the engine load its data URL
// again, which costs more than the rest of the table. Rows are written with an empty slot per
// picture, and each slot gets the image element that showed the same picture before (or a new one).
function putTable(id, agg, icons, span) {
  const host = $(id);
  if (!host) return;
  const before = new Map(); // data URL -> its image elements
  for (const img of host.querySelectorAll('.mt-aiimg > img')) {
    const src = img.getAttribute('src');
    if (!before.has(src)) before.set(src, []);
    before.get(src).push(img);
  }
  const urls = [];
  const slot = (a, list, c) => {
    const url = iconUrl(a, list);
    if (!url) return appIcon(a, list, c);
    urls.push(url);
    return '<span class="mt-ai mt-aiimg" data-slot=""></span>';
  };
  host.innerHTML = tableHTML(agg, icons, span, slot);
  host.querySelectorAll('.mt-aiimg[data-slot]').forEach((el, i) => {
    el.removeAttribute('data-slot');
    let img = before.get(urls[i])?.pop();
    if (!img) {
      img = host.ownerDocument.createElement('img');
      img.setAttribute('src', urls[i]);
      img.setAttribute('alt', '');
    }
    el.append(img);
  });
}

// make: builds the markup, only when the element is there.
function put(id, make) {
  const el = $(id);
  if (el) el.innerHTML = make();
}

// The Insights steps of the usage redraw, in their order; each section draws on its own, so one
// that fails leaves the others standing.
export function renderInsightsData(d = viewData()) {
  const m = guarded(insightsModel, [d]);
  if (m) {
    tips.stCats = m.agg.cats;
    guarded(put, ['stMetrics', () => metricsHTML(m)]);
    guarded(put, ['stCatV', () => catBarsHTML(m.agg.cats, m.span)]);
    guarded(putTable, ['stTable', m.agg, d.usage?._icons, m.span]);
    guarded(put, ['stFacts', () => factsHTML(facts(m))]);
  }
  guarded(renderHeatmap, [d]);
  wireInsights();
}

// Active versus break over the range; All time from the lifetime counters.
export function splitModel(d) {
  const span = spanOf(d);
  let active;
  let brk;
  if (span === ALL_TIME) {
    active = num(d.life?.screenSec);
    brk = num(d.life?.offScreenSec);
  } else {
    const days = daysForSpan(d, span);
    active = sum(days, (dk) => dayTotalSec(d, dk));
    brk = sum(days, (dk) => offOn(d, dk));
  }
  const tracked = active + brk;
  return {
    active, brk, tracked,
    pct: tracked > 0 ? Math.round((active / tracked) * 100) : 0,
    tag: SPAN_NAMES[span].toLowerCase(),
  };
}

const legendItem = (dot, text) => `<span class="mt-gli"><i style="background:${dot}"></i>${esc(text)}</span>`;
const SPLIT_DOT = { active: '#2b2e35', brk: '#9aa0ab' };

function setDur(id, sec) {
  const el = $(id);
  if (!el) return;
  el.textContent = fmtLong(sec);
  el.dataset.sec = String(Math.floor(sec));
}

export function renderLifetime(d = viewData()) {
  const s = splitModel(d);
  tips.stSplit = { active: s.active, brk: s.brk, pct: s.pct };
  const tag = $('stSplitTag');
  if (tag) tag.textContent = s.tag;
  setDur('ltTracked', s.tracked);
  setDur('ltActive', s.active);
  setDur('ltBreak', s.brk);
  const share = $('ltShare');
  if (share) share.textContent = `${s.pct}%`;
  put('stGauge', () => `${ringGauge(s.tracked > 0 ? s.active / s.tracked : 0)}<div class="mt-gv">${s.pct}%</div><div class="mt-gvl">active</div>`);
  put('stSplitLeg', () => legendItem(SPLIT_DOT.active, `Active · ${fmtLong(s.active)}`) + legendItem(SPLIT_DOT.brk, `Break · ${fmtLong(s.brk)}`));
}

// The label column's width per day-label format.
export const HEAT_GUT = { letter: 16, relative: 66, date: 34, weekday: 40, hybrid: 50 };
export const heatGutter = (fmt) => (Object.hasOwn(HEAT_GUT, fmt) ? HEAT_GUT[fmt] : 16);
export const heatAlpha = (v, hmax) => (0.14 + 0.86 * (v / hmax) ** 0.6).toFixed(3);

// Rows oldest first (today last), columns in logical-hour order.
export function heatModel(d) {
  const days = lastDays(d, 7);
  const order = logicalHours(d.dayStart);
  const rows = days.map((dk, i) => {
    const hours = hoursOn(d, dk);
    return { dk, off: days.length - 1 - i, today: isToday(d, dk), vals: order.map((h) => num(hours[h])) };
  });
  const hmax = Math.max(1, ...rows.flatMap((r) => r.vals));
  return { rows, order, hmax, gutter: heatGutter(d.cfg?.dayFmt) };
}

const AXIS_COLS = [0, 6, 12, 18];

export function heatHTML(model, format) {
  const cells = [];
  let html = '';
  for (const r of model.rows) {
    const wd = saShortWd(r.dk);
    html += `<div class="mt-hlab${r.today ? ' on' : ''}">${esc(dayLabel(r.dk, r.off, format))}</div>`;
    r.vals.forEach((v, c) => {
      const style = v > 0 ? ` style="background:rgba(55,220,160,${heatAlpha(v, model.hmax)})"` : '';
      html += `<div class="mt-hc${r.today ? ' today' : ''}" data-i="${cells.length}"${style}></div>`;
      cells.push({ day: wd, isToday: r.today, hour: model.order[c], sec: v });
    });
  }
  const axis = AXIS_COLS.map((c) =>
    `<span style="left:${((c + 0.5) / 24) * 100}%">${hourShort(model.order[c])}</span>`).join('');
  return { html, cells, axis };
}

export function renderHeatmap(d = viewData()) {
  const grid = $('stHeat');
  if (!grid) return;
  const model = heatModel(d);
  const { html, cells, axis } = heatHTML(model, d.cfg?.dayFmt);
  tips.stHeatCells = cells;
  grid.innerHTML = html;
  grid.style.gridTemplateColumns = `${model.gutter}px repeat(24, 1fr)`;
  grid.classList.toggle('wide', model.gutter > 16);
  const axisEl = $('stHeatX');
  if (axisEl) {
    axisEl.style.marginLeft = `${model.gutter + 2}px`;
    axisEl.innerHTML = axis;
  }
}

// Tooltip texts, from the tooltip state alone.

export function heatTip(cell) {
  const min = Math.round(cell.sec / 60);
  return `${esc(cell.day)}${cell.isToday ? ' · today' : ''} · ${fmtHour(cell.hour)}`
    + `<div class="ins-tsub">${min > 0 ? `${min} min on screen` : 'off screen'}</div>`;
}

export function catTip(cats, i) {
  const c = cats[i];
  if (!c) return null;
  const all = sum(cats, (x) => x.sec) || 1;
  return `${esc(c.cat)}<div class="ins-tsub">${dur(c.sec)} · ${Math.round((c.sec / all) * 100)}% of screen</div>`;
}

export function splitTip(split, tag) {
  const row = (dot, text) => `<div class="ins-trow"><span class="ins-tdot" style="background:${dot}"></span>${text}</div>`;
  return `Active vs break · ${esc(tag)}`
    + row(SPLIT_DOT.active, `Active · ${fmtLong(split.active)} (${split.pct}%)`)
    + row(SPLIT_DOT.brk, `Break · ${fmtLong(split.brk)} (${100 - split.pct}%)`);
}

function showAt(ev, html) {
  if (html === null) return insTipHide();
  const p = pointerPoint(ev);
  insTipShow(html, p.x, p.y);
}

const indexOf = (ev, selector) => {
  const el = ev.target?.closest?.(selector);
  return el ? Number(el.dataset.i) : -1;
};

// The day-label menu belongs to the menu engine, which opens it for a right-click on the grid; the
// link asks for the same menu with a context-menu event at its own corner. Pointer positions are in
// zoomed pixels, so the corner is given as a real pointer there would report it.
function openDayLabelMenu(link, grid) {
  const box = pageBox(link);
  grid.dispatchEvent(new grid.ownerDocument.defaultView.MouseEvent('contextmenu', {
    bubbles: true, cancelable: true, clientX: box.left * PAGE_ZOOM, clientY: (box.bottom + 4) * PAGE_ZOOM,
  }));
}

export function wireInsights() {
  const bars = $('stCatV');
  const gauge = $('stGauge');
  const grid = $('stHeat');
  if (!bars || !gauge || !grid || tips.insWired === grid) return;
  tips.insWired = grid;
  bars.addEventListener('mousemove', (ev) => {
    const i = indexOf(ev, '.mt-vb');
    showAt(ev, i < 0 ? null : catTip(tips.stCats, i));
  });
  gauge.addEventListener('mousemove', (ev) => showAt(ev, splitTip(tips.stSplit, $('stSplitTag')?.textContent ?? '')));
  grid.addEventListener('mousemove', (ev) => {
    const cell = tips.stHeatCells[indexOf(ev, '.mt-hc')];
    showAt(ev, cell ? heatTip(cell) : null);
  });
  for (const el of [bars, gauge, grid]) el.addEventListener('mouseleave', insTipHide);
  const link = $('stHeatMenu');
  link?.addEventListener('click', (ev) => {
    ev.stopPropagation();
    openDayLabelMenu(link, grid);
  });
}

export const INSIGHTS_PANEL = `<div class="mt-mstrip">
  <div id="stMetrics" class="mt-mcells"></div>
  <div class="mt-mcell"><div class="mt-ml">Total tracked</div><div id="ltTracked" class="mt-mv tnum mt-countdur">0m</div></div>
  <div class="mt-mcell"><div class="mt-ml">Active time</div><div id="ltActive" class="mt-mv tnum mt-countdur">0m</div></div>
  <div class="mt-mcell"><div class="mt-ml">Break time</div><div id="ltBreak" class="mt-mv tnum mt-countdur">0m</div></div>
  <div class="mt-mcell"><div class="mt-ml">Active share</div><div id="ltShare" class="mt-mv tnum mt-count">0%</div></div>
</div>
<div class="mt-srow">
  <div class="mt-card"><div class="mt-ct">Active vs break<span id="stSplitTag" class="lk">all time</span></div>
    <div class="mt-gauge"><div id="stGauge" class="mt-gwrap"></div><div id="stSplitLeg" class="mt-glegend"></div></div></div>
  <div class="mt-card"><div class="mt-ct">When you're on screen<span id="stHeatMenu" class="lk lk-btn" title="Change day labels">last 7 days ▾</span></div>
    <div id="stHeat" class="mt-heat"></div><div id="stHeatX" class="mt-heatx"></div></div>
  <div class="mt-card"><div class="mt-ct">By category<span class="mt-alegend"><i></i>hours</span></div>
    <div id="stCatV" class="mt-vbars"></div></div>
</div>
<div class="mt-brow2">
  <div class="mt-card mt-tcard"><div class="mt-ct">Where your time went<span class="lk">See all apps</span></div>
    <div class="mt-thead"><span>App</span><span>Category</span><span>Screen time</span><span>Share</span></div>
    <div id="stTable" class="mt-tbody"></div></div>
  <div class="mt-card mt-fcard"><div class="mt-ct">Insights</div><div id="stFacts" class="mt-ins"></div></div>
</div>`;

export const insightsView = {
  name: 'insights',
  tab: 'stats',
  panel: INSIGHTS_PANEL,
  provides: { renderLifetime, renderHeatmap },
};
