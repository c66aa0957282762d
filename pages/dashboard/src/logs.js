// The Logs tab: every recorded day with its total and load, and the selected day's detail with its
// hourly chart. Model functions take `d` (viewData) and return values; the render functions at the
// bottom read the page state once and draw.
import { compareDays, parseDay } from '../../shared/daykey.js';
import { isObject, num } from '../../shared/values.js';
import { appIcon } from './catalog.js';
import { areaChart } from './charts.js';
import { $, setText, writeHTML } from '../../shared/dom.js';
import { clock, dur, fmtShort, fmtDHM, hourShort } from './format.js';
import { esc } from '../../shared/esc.js';
import { aggregate, axisTicks, dayTotalSec, hoursOn, isToday, logicalHours, statOf, todayKey } from './readers.js';
import { LOGS_LIGHT_HOURS, LOGS_STEADY_HOURS } from './screen-limits.js';
import { viewData } from './state.js';
import { insTipHide, insTipShow, pageBox, pointerPoint } from './tooltip.js';

// Locale names, made once: a formatter call per row would cost more than the rest of a long list.
const nameTable = (n, opts, dateOf) => {
  const f = new Intl.DateTimeFormat(undefined, opts);
  return Array.from({ length: n }, (_, i) => f.format(dateOf(i)));
};
const MONTH_SHORT = nameTable(12, { month: 'short' }, (m) => new Date(2001, m, 1)).map((s) => s.toLocaleUpperCase());
// 2001-1-7 was a Sunday, so index i is getDay() === i.
const WEEKDAY_LONG = nameTable(7, { weekday: 'long' }, (i) => new Date(2001, 0, 7 + i));
const MONTH_DAY = new Intl.DateTimeFormat(undefined, { month: 'long', day: 'numeric' });

export const LOAD = {
  good: { label: 'Light', col: '#9aa0ab', day: 'a light day' },
  ok: { label: 'Steady', col: '#e0a53a', day: 'a steady day' },
  high: { label: 'Heavy', col: '#e8724d', day: 'a heavy day' },
};

export function statusOf(sec) {
  const hours = num(sec) / 3600;
  if (hours < LOGS_LIGHT_HOURS) return 'good';
  if (hours < LOGS_STEADY_HOURS) return 'ok';
  return 'high';
}

export const statusCol = (cls) => (LOAD[cls] ?? LOAD.good).col;

// Counted in calendar days, so a day of 23 or 25 hours is still one day back.
export function relLabel(dk, todayK) {
  const n = compareDays(todayK, dk);
  if (!(n > 0)) return 'Today';
  if (n === 1) return 'Yesterday';
  return `${n} days ago`;
}

export function dayStatsFor(d, dk) {
  const { apps, total } = aggregate(d, [dk]);
  const r = statOf(d, dk);
  return {
    total,
    apps,
    appCount: apps.length,
    hours: hoursOn(d, dk),
    breaks: r && Object.hasOwn(r, 'b') ? num(r.b) : null,
    longest: r && Object.hasOwn(r, 'l') ? num(r.l) : null,
  };
}

// A day key is fixed text: its date is parsed once for the life of the page.
const DAY_TIME = new Map();
function timeOf(dk) {
  let t = DAY_TIME.get(dk);
  if (t === undefined) {
    t = parseDay(dk).getTime();
    DAY_TIME.set(dk, t);
  }
  return t;
}

// Recorded days with their totals, newest first. A key that names no date cannot be placed in
// the list and is left out rather than breaking the order of the others.
export function recordedTotals(d) {
  const u = isObject(d.usage) ? d.usage : {};
  const rows = [];
  for (const dk of Object.keys(u)) {
    if (dk.startsWith('_')) continue;
    const total = dayTotalSec(d, dk);
    if (!(total > 0)) continue;
    const t = timeOf(dk);
    if (!Number.isNaN(t)) rows.push({ dk, total, t });
  }
  // Local midnights rise with the calendar, 23- and 25-hour days included.
  return rows.sort((a, b) => b.t - a.t);
}

export const recordedDays = (d) => recordedTotals(d).map((r) => r.dk);

export const barPct = (total, max) => Math.max(4, Math.round((total / max) * 100));

function rowHTML({ dk, total, t }, max, today) {
  const date = new Date(t);
  const cls = statusOf(total);
  const k = esc(dk);
  return `<button class="mt-logrow" data-logday="${k}">`
    + `<span class="mt-ldate"><b>${date.getDate()}</b><i>${esc(MONTH_SHORT[date.getMonth()])}</i></span>`
    + `<span class="mt-lday"><b>${esc(WEEKDAY_LONG[date.getDay()])}</b><i>${relLabel(dk, today)}</i></span>`
    + `<span class="mt-lbar"><i style="width:${barPct(total, max)}%;background:${statusCol(cls)}"></i></span>`
    + `<span class="mt-ltot tnum">${fmtShort(total)}</span>`
    + `<span class="mt-lpill ${cls}">${LOAD[cls].label}</span>`
    + '<span class="mt-lchev">›</span></button>';
}

// Rows [from, to) of the list, one string each.
export function logRowsHTML(list, from, to) {
  const out = [];
  for (let i = from; i < Math.min(to, list.rows.length); i++) out.push(rowHTML(list.rows[i], list.max, list.today));
  return out;
}

// The chart's ceiling labels (minutes in).
export function fmtHr(min) {
  if (!(min > 0)) return '0';
  if (min < 60) return `${Math.round(min)}m`;
  const h = min / 60;
  return `${Number.isInteger(h) ? h : h.toFixed(1)}h`;
}

// Hour order of the logical day, per-hour seconds and minutes, and the drawn (running, capped) series.
export function hourSeries(hours, dayStart, mode, yMax) {
  const order = logicalHours(dayStart);
  const sec = order.map((h) => num(hours[h]));
  const rate = sec.map((s) => s / 60);
  let run = 0;
  const series = mode === 1 ? rate.map((m) => (run += m)) : rate;
  const hasData = rate.some((m) => m > 0);
  return { order, sec, rate, series, hasData, drawn: hasData ? series.map((v) => Math.min(v, yMax)) : [0, 0] };
}

const gridTop = (v, yMax) => (96 - (v / yMax) * (96 - 16) - 8).toFixed(1);

export function chartHTML(s, yMax) {
  const grid = [yMax, yMax / 2, 0].map((v) =>
    `<div class="mt-lgl" style="top:${gridTop(v, yMax)}px"><span>${fmtHr(v)}</span></div>`).join('');
  return `<div class="mt-lgrid">${grid}</div>${areaChart(s.drawn, 320, 96, '#9aa0ab', 'mtlog', yMax)}`
    + '<div id="logCross" class="mt-lcross" hidden></div>';
}

// The tooltip's two lines for position i of the order; always the true value, capped or not.
export function hoverHTML(h, i) {
  const hour = esc(hourShort(h.order[i]));
  let sub;
  if (h.mode === 1) {
    let run = 0;
    for (let j = 0; j <= i; j++) run += h.sec[j];
    sub = `by ${hour} · ${dur(Math.round(run))} total`;
  } else {
    sub = `${dur(Math.round(h.sec[i]))} on screen`;
  }
  return `${hour}<div class="ins-tsub">${sub}</div>`;
}

export function topAppsHTML(st, icons) {
  if (!st.apps.length) return '<div class="mt-lnone">No apps tracked this day.</div>';
  return st.apps.slice(0, 4).map((a) =>
    `<div class="mt-ar" data-exe="${esc(a.exe)}" data-dur="${esc(fmtDHM(a.sec))}">${appIcon(a, icons)}`
    + `<div class="mt-am"><div class="mt-an">${esc(a.name)}</div><div class="mt-ac">${esc(a.cat)}</div></div>`
    + `<div class="mt-av"><div class="mt-avv tnum">${clock(a.sec)}</div>`
    + `<div class="mt-avd">${Math.round((a.sec / st.total) * 100)}%</div></div></div>`).join('');
}

// The texts of the detail card for one day.
export function detailModel(d, dk) {
  const st = dayStatsFor(d, dk);
  const cls = statusOf(st.total);
  const live = isToday(d, dk);
  const top = st.apps[0]?.name;
  const date = parseDay(dk);
  const breaks = live ? num(d.hud?.breaks) : st.breaks;
  const longest = live ? Math.max(num(d.hud?.longest), num(d.hud?.elapsed)) : st.longest;
  return {
    st,
    title: live ? 'Today' : WEEKDAY_LONG[date.getDay()] ?? '',
    date: Number.isNaN(date.getTime()) ? '' : MONTH_DAY.format(date),
    screen: st.total > 0 ? fmtShort(st.total) : '0m',
    colour: statusCol(cls),
    status: st.total > 0
      ? `${fmtShort(st.total)} on screen — ${LOAD[cls].day}${top === undefined ? '.' : `, mostly ${top}.`}`
      : 'No screen activity recorded this day.',
    breaks: breaks === null ? '—' : String(breaks),
    longest: longest === null ? '—' : clock(longest),
    apps: String(st.appCount),
    active: top ?? '—',
  };
}

// ---- the tab ----

// View state: never saved, fresh at each page load.
const view = {
  selLog: null,
  logMode: 0,
  logYMax: 240,
  hover: null, // { order, sec, rate, series, mode } of the drawn chart
  list: null, // { rows, max, today } of the drawn list
  rows: null, // the drawn rows' markup, without the highlight
  drawn: 0, // rows of the list in the page
  wired: false,
};

// The list is drawn in pages as it scrolls: three years of days would otherwise be thousands of
// rows built, styled and laid out on every usage reload.
export const LOG_PAGE = 40;
const MORE_PX = 600;


export function renderLogs() {
  const box = $('logList');
  if (!box) return;
  const d = viewData();
  const rows = recordedTotals(d);
  if (!rows.length) {
    view.rows = null;
    box.innerHTML = '<div class="mt-empty">No days recorded yet.<br>After a little screen time, your daily history shows up here.</div>';
    view.selLog = null;
    view.list = null;
    view.drawn = 0;
    setText('logDayLong', 'No data yet');
    setText('logDateLong', '');
    setText('logStatusLine', 'Your day-by-day history will appear here.');
    setText('logScreen', '0m');
    return;
  }
  let sel = rows.findIndex((r) => r.dk === view.selLog);
  if (sel < 0) {
    sel = 0;
    view.selLog = rows[0].dk;
  }
  view.list = { rows, max: Math.max(1, ...rows.map((r) => r.total)), today: todayKey(d) };
  // Keep what the user has scrolled through, and the selected row, in the page.
  view.drawn = Math.min(rows.length, Math.max(view.drawn, LOG_PAGE, sel + 1));
  drawRows(box, logRowsHTML(view.list, 0, view.drawn));
  box.querySelector('.mt-logrow.sel')?.classList.remove('sel');
  box.children[sel]?.classList.add('sel');
  wireList(box);
  renderLogDetail(d);
}

// A usage reload usually changes one row (today's) and selecting a day none: only rows whose
// markup changed are replaced.
function drawRows(box, next) {
  const prev = view.rows;
  if (prev && prev.length === next.length && box.children.length === next.length) {
    for (let i = 0; i < next.length; i++) if (next[i] !== prev[i]) box.children[i].outerHTML = next[i];
  } else {
    box.innerHTML = next.join('');
  }
  view.rows = next;
}

function drawMore(box) {
  const list = view.list;
  if (!list || view.drawn >= list.rows.length) return;
  if (box.scrollTop + box.clientHeight < box.scrollHeight - MORE_PX) return;
  const more = logRowsHTML(list, view.drawn, view.drawn + LOG_PAGE);
  box.insertAdjacentHTML('beforeend', more.join(''));
  view.rows.push(...more);
  view.drawn = Math.min(list.rows.length, view.drawn + LOG_PAGE);
}

function wireList(box) {
  if (box.dataset.wired) return;
  box.dataset.wired = '1';
  // Scrolling does not bubble: the list listens to its own.
  box.addEventListener('scroll', () => drawMore(box), { passive: true });
}

export function renderLogDetail(d = viewData()) {
  const dk = view.selLog;
  if (dk === null) return;
  const m = detailModel(d, dk);
  setText('logDayLong', m.title);
  setText('logDateLong', m.date);
  const screen = $('logScreen');
  if (screen) {
    screen.textContent = m.screen;
    screen.style.color = m.colour;
  }
  setText('logStatusLine', m.status);
  setText('logBreaks', m.breaks);
  setText('logLongest', m.longest);
  setText('logApps', m.apps);
  setText('logActive', m.active);

  const s = hourSeries(m.st.hours, d.dayStart, view.logMode, view.logYMax);
  const host = $('logHourly');
  if (host) {
    writeHTML(host, chartHTML(s, view.logYMax));
    wireHover(host);
  }
  writeHTML($('logHourlyX'), axisTicks(s.order));
  for (const b of document.querySelectorAll('#logModeSeg [data-logmode]')) {
    b.classList.toggle('on', Number(b.dataset.logmode) === view.logMode);
  }
  const ysel = $('logYSel');
  if (ysel) ysel.value = String(view.logYMax);
  view.hover = { order: s.order, sec: s.sec, rate: s.rate, series: s.series, mode: view.logMode };
  writeHTML($('logTopApps'), topAppsHTML(m.st, d.usage?._icons));
}

function onHover(ev, host) {
  const h = view.hover;
  if (!h || !h.order.length) {
    insTipHide();
    return;
  }
  const n = h.order.length;
  const r = pageBox(host);
  const p = pointerPoint(ev);
  const i = Math.min(n - 1, Math.max(0, Math.round(((p.x - r.left) / (r.width || 1)) * (n - 1))));
  const pct = n === 1 ? 50 : (i / (n - 1)) * 100;
  const cross = $('logCross');
  if (cross) {
    cross.style.left = `${pct}%`;
    cross.hidden = false;
  }
  insTipShow(hoverHTML(h, i), r.left + (pct / 100) * r.width, r.top);
}

function wireHover(host) {
  if (view.wired) return;
  view.wired = true;
  host.addEventListener('mousemove', (ev) => onHover(ev, host));
  host.addEventListener('mouseleave', () => {
    insTipHide();
    const cross = $('logCross');
    if (cross) cross.hidden = true;
  });
}

function onYChange(ev) {
  if (ev.target?.id !== 'logYSel') return;
  const v = Number(ev.target.value);
  if (!(v > 0)) return;
  view.logYMax = v;
  renderLogDetail();
}

// For tests: back to a fresh page load.
export function resetLogs() {
  Object.assign(view, { selLog: null, logMode: 0, logYMax: 240, hover: null, list: null, rows: null, drawn: 0, wired: false });
}

const Y_STEPS = [[60, '1h'], [120, '2h'], [180, '3h'], [240, '4h'], [300, '5h'], [360, '6h'], [420, '7h'],
  [480, '8h'], [540, '9h'], [600, '10h'], [720, '12h'], [1440, '24h']];

const tile = (label, id, text, extra = '') =>
  `<div class="mt-ltile"><div class="mt-ltl">${label}</div><div id="${id}" class="mt-ltv${extra}">${text}</div></div>`;

const PANEL = '<div class="mt-logs">'
  + '<div class="mt-card mt-lcard"><div class="mt-ct">Daily log<span class="lk">Last 14 days</span></div>'
  + '<div id="logList" class="mt-loglist"></div></div>'
  + '<div class="mt-card"><div class="mt-ct"><span id="logDayLong">Today</span><span id="logDateLong" class="lk"></span></div>'
  + '<div class="mt-lhero"><div class="mt-lcap">Total screen time</div>'
  + '<div id="logScreen" class="mt-lbig tnum">0m</div><div id="logStatusLine" class="mt-lstat">—</div></div>'
  + '<div class="mt-ltiles">'
  + tile('Breaks taken', 'logBreaks', '—') + tile('Longest sit', 'logLongest', '—')
  + tile('Apps used', 'logApps', '0') + tile('Active window', 'logActive', '—', ' mt-lcut')
  + '</div>'
  + '<div class="mt-lsec"><span>Screen through the day</span><span class="mt-lctl">'
  + '<span id="logModeSeg" class="mt-lseg"><button class="on" data-logmode="0">Rate</button>'
  + '<button data-logmode="1">Cumulative</button></span>'
  + `<select id="logYSel" class="mt-lysel" aria-label="Graph scale (max)">${
    Y_STEPS.map(([v, t]) => `<option value="${v}"${v === 240 ? ' selected' : ''}>${t}</option>`).join('')}</select>`
  + '</span></div>'
  + '<div id="logHourly" class="mt-lchart"></div><div id="logHourlyX" class="mt-lx"></div>'
  + '<div class="mt-lsec"><span>Top apps that day</span></div>'
  + '<div id="logTopApps" class="mt-alist"></div>'
  + '</div></div>';

export const logsView = {
  name: 'logs',
  tab: 'logs',
  panel: PANEL,
  provides: { renderLogs },
  clicks: {
    'data-logday': (value) => {
      view.selLog = value;
      renderLogs();
    },
    'data-logmode': (value) => {
      view.logMode = Number(value) === 1 ? 1 : 0;
      renderLogDetail();
    },
  },
  listeners: { change: onYChange },
  onOpen: renderLogs,
};
