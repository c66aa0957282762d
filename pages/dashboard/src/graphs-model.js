// The Graphs chart model: what "Screen time analytics" shows for a view state, and how smoothly
// its lines are drawn. Pure: every function takes the data (`d`) and the view state it reads.
import { addDays, dayKeyAt, HOUR_MS } from '../../shared/daykey.js';
import { num } from '../../shared/values.js';
import { CAT, CAT_NAMES, isHidden, pretty } from './catalog.js';
import { dayLabel, saShortWd } from './daylabel.js';
import { fmtLong, hourShort } from './format.js';
import {
  breakEvents, dayEntry, dayTotalSec, hoursOn, lastDays, logicalHours, offOn, todayKey, wdLetters,
} from './readers.js';
import { GRAPHS_DEFAULT_LIMIT_MIN } from './screen-limits.js';

export const SA_CATS = ['Games', 'Browser', 'System', 'Other'];
export const SA_WKCOL = ['#9aa0ab', '#4a90d9', '#e0a53a', '#9b6cff', '#ff6b9d', '#8a94a6'];
export const NW = 4;
const HOUR_TICKS = [0, 4, 8, 12, 16, 20, 23];
// The y scale never carries more than this many steps (eight labels with the zero).
const MAX_STEPS = 7;

// Page memory only: every start of the page opens this.
export function saDefaults() {
  return {
    view: 'historical', metric: 'screen', gran: 'day', shape: 'cumulative', mode: 'area',
    hidden: {}, hover: null, smooth: 0.5,
  };
}

// Week w (0 this week) as its seven logical days, oldest first, ending today for w = 0.
export function saWeekDays(d, w) {
  const today = todayKey(d);
  return Array.from({ length: 7 }, (_, i) => addDays(today, -(7 * w + 6 - i)));
}

export const saWeekOffsets = () => Array.from({ length: NW }, (_, i) => NW - 1 - i);

export function saWeekLabel(w, long) {
  if (!long) return w === 0 ? 'now' : `${w}w`;
  if (w === 0) return 'This week';
  return `${w} week${w > 1 ? 's' : ''} ago`;
}

export const saSum = (list) => list.reduce((t, v) => t + v, 0);
export const saFmt = (minutes) => fmtLong(Math.round(minutes) * 60);

// 15 up to an hour, 30 up to two, 60 up to five, 120 up to ten; past that the step keeps growing so a
// week or four of running totals still reads as a handful of labels.
const LADDER = [240, 480, 720, 1440];
export function saStep(max) {
  if (max <= 60) return 15;
  if (max <= 120) return 30;
  if (max <= 300) return 60;
  if (max <= 600) return 120;
  for (const step of LADDER) if (max <= step * MAX_STEPS) return step;
  let step = LADDER[LADDER.length - 1];
  while (max > step * MAX_STEPS) step *= 2;
  return step;
}

const oneDecimal = (v) => (Number.isInteger(v) ? String(v) : v.toFixed(1));
export const saLimitLabel = (minutes) => `${oneDecimal(minutes / 60)}h`;

export function saDelta(cur, prev, suffix, unit) {
  if (prev < 1) return { txt: `first ${unit} tracked`, cls: 'dn' };
  const p = Math.round(((cur - prev) / prev) * 100);
  return { txt: `${p <= 0 ? '↓ ' : '↑ '}${Math.abs(p)}% ${suffix}`, cls: p <= 0 ? 'dn' : 'up' };
}

// An override can name a category outside the four; it counts (and draws) as Other.
const catKey = (cat) => (CAT_NAMES.includes(cat) ? cat : 'Other');

export function saCatOfDay(d, dk) {
  const out = Object.fromEntries(SA_CATS.map((c) => [c, 0]));
  const entry = dayEntry(d, dk);
  if (!entry) return out;
  for (const [exe, sec] of Object.entries(entry)) {
    if (exe.startsWith('_') || isHidden(exe, d.cfg)) continue;
    out[catKey(pretty(exe, d.cfg).cat)] += num(sec);
  }
  return out;
}

// One point per group of days (a day, or a week's seven), in minutes per category.
function catSeriesOver(d, groups) {
  const perGroup = groups.map((days) => {
    const sums = Object.fromEntries(SA_CATS.map((c) => [c, 0]));
    for (const dk of days) {
      const day = saCatOfDay(d, dk);
      for (const c of SA_CATS) sums[c] += day[c];
    }
    return sums;
  });
  return SA_CATS
    .map((cat) => ({ name: cat, col: CAT[cat].fill, data: perGroup.map((s) => s[cat] / 60) }))
    .filter((s) => s.data.some((v) => v !== 0));
}

export const saCatSeries = (d, days) => catSeriesOver(d, days.map((dk) => [dk]));
export const saCatWeekSeries = (d, weeks) => catSeriesOver(d, weeks.map((w) => saWeekDays(d, w)));

// Break seconds per local clock hour of each logical day: a break is spread over the hours it
// covers, and a part past the day's end belongs to the next day. One pass over the log.
export function breakHours(d) {
  const byDay = new Map();
  for (const ev of breakEvents(d)) {
    const start = num(ev.t);
    const end = start + Math.max(0, num(ev.dur)) * 1000;
    let at = start;
    while (at < end) {
      const hourStart = new Date(at);
      hourStart.setMinutes(0, 0, 0);
      const next = Math.min(end, hourStart.getTime() + HOUR_MS);
      const dk = dayKeyAt(at, d.dayStart);
      if (!byDay.has(dk)) byDay.set(dk, new Array(24).fill(0));
      byDay.get(dk)[new Date(at).getHours()] += (next - at) / 1000;
      at = next;
    }
  }
  return byDay;
}

export function breakHoursOn(d, dk, hours = breakHours(d)) {
  return hours.get(dk) ?? new Array(24).fill(0);
}

// Hours into the logical day that dayKeyAt names for `now` (on a daylight-saving day the clock and
// the logical day part for an hour; the day key wins, so today's line is the day being counted).
export function saNowPos(now, dayStart) {
  const shifted = new Date(now - dayStart * HOUR_MS);
  return shifted.getHours() + shifted.getMinutes() / 60;
}

const screenMin = (d) => (dk) => dayTotalSec(d, dk) / 60;
const breakMin = (d) => (dk) => offOn(d, dk) / 60;
const goalLimit = (cfg) => (num(cfg?.goalMax) > 0 ? num(cfg.goalMax) : GRAPHS_DEFAULT_LIMIT_MIN);
const relativeFmt = (fmt) => (fmt === 'letter' || fmt === undefined || fmt === null ? 'relative' : fmt);

function goalModel(d, vs, mint) {
  const lim = goalLimit(d.cfg);
  if (vs.gran === 'week') {
    const weeks = saWeekOffsets();
    const data = weeks.map((w) => saSum(saWeekDays(d, w).map(screenMin(d))));
    const wlim = lim * 7;
    const avg = saSum(data) / NW;
    return {
      series: [{ name: 'Screen time', col: mint, data }],
      ...weekAxis(),
      sub: `last ${NW} weeks · weekly screen vs your limit`,
      metricLabel: `weeks under your ${saLimitLabel(wlim)}/wk limit`,
      total: `${data.filter((v) => v <= wlim).length} / ${NW}`,
      delta: { txt: `avg ${saFmt(avg)}/wk`, cls: avg <= wlim ? 'dn' : 'up' },
      refLine: { v: wlim, label: `Weekly limit · ${saLimitLabel(wlim)}` },
    };
  }
  const days = lastDays(d, 7);
  const data = days.map(screenMin(d));
  const avg = saSum(data) / 7;
  return {
    series: [{ name: 'Screen time', col: mint, data }],
    ...dayAxis(d, days),
    sub: 'this week · daily screen vs your limit',
    metricLabel: `days under your ${saLimitLabel(lim)} limit`,
    total: `${data.filter((v) => v <= lim).length} / 7`,
    delta: { txt: `avg ${saFmt(avg)}/day`, cls: avg <= lim ? 'dn' : 'up' },
    refLine: { v: lim, label: `Daily limit · ${saLimitLabel(lim)}` },
  };
}

// Seven days labelled by the day-label format, oldest (6 days ago) first.
function dayAxis(d, days) {
  return {
    ticks: days.map((dk, i) => [i, dayLabel(dk, days.length - 1 - i, d.cfg?.dayFmt)]),
    labels: days.map(saShortWd),
  };
}

function weekAxis() {
  const weeks = saWeekOffsets();
  return { ticks: weeks.map((w, i) => [i, saWeekLabel(w, false)]), labels: weeks.map((w) => saWeekLabel(w, true)) };
}

function historicalModel(d, vs) {
  const breaks = vs.metric === 'breaks';
  if (vs.gran === 'week') {
    const perDay = breaks ? breakMin(d) : screenMin(d);
    const names = ['This week', 'Last week', '2 weeks ago'];
    const series = names.map((name, w) => ({ name, col: SA_WKCOL[w], data: saWeekDays(d, w).map(perDay) }));
    const week0 = saWeekDays(d, 0);
    const [cur, prev] = series.map((s) => saSum(s.data));
    return {
      series,
      ticks: wdLetters(week0).map((l, i) => [i, l]),
      labels: week0.map(saShortWd),
      sub: `${breaks ? 'break time · week over week' : 'week over week'} · last 3 weeks`,
      metricLabel: breaks ? 'breaks this week' : 'this week',
      total: saFmt(cur),
      delta: saDelta(cur, prev, 'vs last week', 'week'),
    };
  }
  const order = logicalHours(d.dayStart);
  const fmt = relativeFmt(d.cfg?.dayFmt);
  const today = todayKey(d);
  const brk = breaks ? breakHours(d) : null;
  const series = SA_WKCOL.map((col, n) => {
    const dk = addDays(today, -n);
    const perHour = breaks ? breakHoursOn(d, dk, brk) : hoursOn(d, dk);
    return { name: dayLabel(dk, n, fmt), col, data: order.map((h) => num(perHour[h]) / 60) };
  });
  const [cur, prev] = series.map((s) => saSum(s.data));
  const now = saNowPos(d.now, d.dayStart);
  return {
    series,
    ticks: HOUR_TICKS.map((i) => [i, hourShort(order[i])]),
    labels: order.map(hourShort),
    sub: `${breaks ? 'break time · day over day' : 'day over day'} · last 6 days`,
    metricLabel: breaks ? 'breaks today' : 'today',
    total: saFmt(cur),
    delta: saDelta(cur, prev, 'vs yesterday', 'day'),
    now,
    clipIdx: Math.floor(now),
  };
}

function categoriesModel(d, vs, mint) {
  const week = vs.gran === 'week';
  const axis = week ? weekAxis() : dayAxis(d, lastDays(d, 7));
  const fourteen = lastDays(d, 14);
  const thisWeek = fourteen.slice(7);
  const lastWeek = fourteen.slice(0, 7);
  const span = week ? `last ${NW} weeks` : 'this week';
  if (vs.metric === 'breaks') {
    const data = week
      ? saWeekOffsets().map((w) => saSum(saWeekDays(d, w).map(breakMin(d))))
      : thisWeek.map(breakMin(d));
    const cur = saSum(thisWeek.map(breakMin(d)));
    const prev = saSum(lastWeek.map(breakMin(d)));
    return {
      series: [{ name: 'Break time', col: mint, data }],
      ...axis,
      sub: `${span} · break time`,
      metricLabel: 'break time this week',
      total: saFmt(cur),
      delta: saDelta(cur, prev, 'vs last week', 'week'),
    };
  }
  const daily = saCatSeries(d, thisWeek);
  const series = week ? saCatWeekSeries(d, saWeekOffsets()) : daily;
  const shown = (list) => saSum(list.filter((s) => !vs.hidden[s.name]).map((s) => saSum(s.data)));
  const cur = shown(daily);
  const prev = shown(saCatSeries(d, lastWeek));
  return {
    series: series.length ? series : [{ name: 'Screen time', col: mint, data: axis.ticks.map(() => 0) }],
    ...axis,
    sub: `${span} · by category`,
    metricLabel: 'total this week',
    total: saFmt(cur),
    delta: saDelta(cur, prev, 'vs last week', 'week'),
  };
}

function running(list) {
  let t = 0;
  return list.map((v) => (t += v));
}

// Ticks at 0, step, 2 × step … up to yMax; hours once the step is an hour or more.
export function saScale(allMax) {
  const step = saStep(allMax);
  const yMax = Math.max(step, Math.ceil(allMax / step) * step);
  const yTicks = [];
  for (let v = 0; v <= yMax + 1; v += step) yTicks.push([v, step >= 60 ? `${v / 60}h` : `${v}m`]);
  return { yMax, yTicks };
}

// theme: { mint }, the single-series colour of the current theme.
export function saCompute(d, vs, theme = { mint: '#37dca0' }) {
  let m;
  if (vs.view === 'goal') m = goalModel(d, vs, theme.mint);
  else if (vs.view === 'categories') m = categoriesModel(d, vs, theme.mint);
  else m = historicalModel(d, vs);
  const N = m.series[0].data.length;
  let { series, refLine = null, sub } = m;
  if (vs.shape === 'cumulative') {
    series = series.map((s) => ({ ...s, data: running(s.data) }));
    if (refLine) {
      const per = refLine.v;
      refLine = { pts: Array.from({ length: N }, (_, i) => per * (i + 1)), v: per * N, label: 'Cumulative limit' };
    }
    sub += ' · cumulative';
  }
  let allMax = Math.max(1, refLine ? refLine.v : 0);
  for (const s of series) if (!vs.hidden[s.name]) for (const v of s.data) if (v > allMax) allMax = v;
  const labels = m.labels;
  return {
    series, ticks: m.ticks, labelAt: (i) => labels[i] ?? '', sub, metricLabel: m.metricLabel, total: m.total,
    delta: m.delta, refLine, now: m.now ?? null, clipIdx: m.clipIdx ?? null, N, ...saScale(allMax),
  };
}

// A series' total as its chip shows it: where it ends up in the running shape, else its sum.
export const saSeriesTotal = (s, shape) => (shape === 'cumulative' ? s.data.at(-1) ?? 0 : saSum(s.data));

// Smoothness s (0..1): the curve's tension, and how many blur passes melt the line into a wave.
export const saTension = (s) => Math.min(1, 2 * s);

export function saBlurPasses(s, n) {
  const amount = Math.max(0, (s - 0.6) / 0.4);
  return Math.min(150, Math.round(amount * n * 3));
}

export function saBlur(values, passes) {
  let cur = values.slice();
  const n = cur.length;
  for (let p = 0; p < passes; p++) {
    const next = new Array(n);
    for (let i = 0; i < n; i++) {
      const left = cur[i > 0 ? i - 1 : i];
      const right = cur[i < n - 1 ? i + 1 : i];
      next[i] = 0.25 * left + 0.5 * cur[i] + 0.25 * right;
    }
    cur = next;
  }
  return cur;
}

export function saDisplayVals(values, s) {
  const passes = saBlurPasses(s, values.length);
  return passes ? saBlur(values, passes) : values;
}
