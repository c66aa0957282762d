// The Habits tab: the habit score with its three rings, the trend since install, the weekly and
// late-night cards and the patterns. The model functions take `d` (viewData) so tests pass fixtures.
import { parseDay } from '../../shared/daykey.js';
import { clamp01, num } from '../../shared/values.js';
import { activityRingsReal, areaChart, heroBand, miniGauge } from './charts.js';
import { setHTML } from './dom.js';
import { $, setText } from '../../shared/dom.js';
import { clock, dur, fmtLong, plural } from './format.js';
import { esc } from '../../shared/esc.js';
import { breaksOn, dayTotalSec, historyIndex, longestOn, nightSecOn, wdLetters } from './readers.js';
import { HABITS_LIMIT_SEC } from './screen-limits.js';
import { viewData } from './state.js';
import { goalOf, sumOver, windowsOf } from './weeks.js';

// A night with less late screen time than this is clean.
const CLEAN_NIGHT_SEC = 60;
const RING_COLOURS = { limit: '#e8724d', rhythm: '#9aa0ab', wind: '#6fb2ee' };
const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

// Screen seconds per day, each day summed once however often a model asks.
function screenOf(d) {
  const seen = new Map();
  return (dk) => {
    let s = seen.get(dk);
    if (s === undefined) {
      s = dayTotalSec(d, dk);
      seen.set(dk, s);
    }
    return s;
  };
}

export function scoreNote(score) {
  if (score >= 75) return 'Strong week — keep it up.';
  if (score >= 50) return 'Steady — room to improve.';
  return "Let's build the habit.";
}

// The habit score of the last seven days and what its rings and legend show.
export function scoreModel(d, days7, screen = screenOf(d)) {
  const goal = goalOf(d.cfg);
  const rec7 = days7.filter((dk) => screen(dk) > 0);
  const recDen = rec7.length || 1;
  const underN = rec7.filter((dk) => screen(dk) < HABITS_LIMIT_SEC).length;
  const brk7 = sumOver(days7, (dk) => breaksOn(d, dk));
  const scr7 = sumOver(days7, screen);
  const cleanN = days7.filter((dk) => nightSecOn(d, dk) < CLEAN_NIGHT_SEC).length;
  const r1 = underN / recDen;
  const r2 = clamp01(brk7 / recDen / goal);
  const r3 = cleanN / 7;
  const gapSec = brk7 > 0 ? scr7 / brk7 : 0;
  const score = Math.round(100 * (0.4 * r1 + 0.35 * r2 + 0.25 * r3));
  const empty = rec7.length === 0;
  return {
    rings: [[RING_COLOURS.limit, r1], [RING_COLOURS.rhythm, r2], [RING_COLOURS.wind, r3]],
    legend: [
      [RING_COLOURS.limit, 'Under limit', `${underN} / ${recDen} days`],
      [RING_COLOURS.rhythm, 'Break rhythm', gapSec > 0 ? `every ${dur(gapSec)}` : '—'],
      [RING_COLOURS.wind, 'Wind-down', `${cleanN} / 7 nights`],
    ],
    score: empty ? '—' : String(score),
    note: empty ? 'Building your baseline…' : scoreNote(score),
    recDen, scr7, cleanN, r3,
  };
}

// From older figure o to newer v: the chip's text and direction ('' for none).
export function change(o, v) {
  const pct = o > 0 ? Math.round(((v - o) / o) * 100) : 0;
  if (pct === 0) return { delta: '', dir: '' };
  return { delta: `${Math.abs(pct)}%`, dir: pct > 0 ? 'up' : 'dn' };
}

// days: active days of the history pass, with their screen and late-night seconds.
function halfFigures(d, days) {
  const n = days.length;
  let scr = 0;
  let night = 0;
  let longest = 0;
  let under = 0;
  for (const day of days) {
    const s = day.sec;
    scr += s;
    night += day.night;
    longest = Math.max(longest, longestOn(d, day.dk));
    if (s < HABITS_LIMIT_SEC) under++;
  }
  return { screen: scr / n, night: night / n, longest, under, n };
}

// "Since you installed": the newer half of the recorded days against the older half.
export function trendModel(d) {
  const rec = historyIndex(d).active;
  const n = rec.length;
  const tag = plural(n, 'day');
  if (n < 4) return { tag, rows: [{ label: 'Keep going — trends appear after a few days of tracking.', value: '', delta: '', dir: '' }] };
  const half = Math.floor(n / 2);
  const older = halfFigures(d, rec.slice(0, half));
  const newer = halfFigures(d, rec.slice(half));
  return {
    tag,
    split: [older.n, newer.n],
    rows: [
      { label: 'Avg daily screen', value: fmtLong(newer.screen), ...change(older.screen, newer.screen) },
      { label: 'Late-night use', value: dur(newer.night), ...change(older.night, newer.night) },
      { label: 'Longest session', value: dur(newer.longest), ...change(older.longest, newer.longest) },
      { label: 'Days under 6h', value: `${newer.under} / ${newer.n}`, delta: '', dir: '' },
    ],
  };
}

export function trendRow({ label, value, delta, dir }) {
  const arrow = dir === 'up' ? '↑ ' : dir === 'dn' ? '↓ ' : '';
  const chip = delta ? `<span class="mt-trc${dir ? ` ${dir}` : ''}">${arrow}${esc(delta)}</span>` : '';
  return `<div class="mt-tr"><div class="mt-trl">${esc(label)}</div>`
    + `<div class="mt-trr"><span class="mt-trv">${esc(value)}</span>${chip}</div></div>`;
}

// html: already escaped, may hold bold parts.
export const insRow = (col, html) =>
  `<div class="mt-inr"><span class="mt-ind" style="background:${esc(col)}"></span><div class="mt-int">${html}</div></div>`;

const bold = (text) => `<b>${esc(text)}</b>`;

export function weekModel(d, days7, prev7, screen = screenOf(d), recDen = 1) {
  const totals = days7.map(screen);
  const scr7 = totals.reduce((t, s) => t + s, 0);
  const prevSec = sumOver(prev7, screen);
  const delta = prevSec === 0 ? ''
    : `${scr7 <= prevSec ? '↓ ' : '↑ '}${fmtLong(Math.abs(scr7 - prevSec))} vs last wk`;
  const minutes = totals.map((s) => s / 60);
  return {
    scr7,
    total: fmtLong(scr7),
    delta,
    avg: `across ${recDen} active day${recDen === 1 ? '' : 's'} · avg ${fmtLong(scr7 / recDen)} / day`,
    points: scr7 > 0 ? minutes : [0, 0],
    letters: wdLetters(days7),
  };
}

export function nightModel(d, days7, cleanN) {
  const nightAvg = sumOver(days7, (dk) => nightSecOn(d, dk)) / 7;
  return {
    value: `${cleanN}/7`,
    html: '<div class="mt-nighth">Clean nights</div>'
      + `<div class="mt-nights">No screen after 11pm on ${cleanN} of the last 7 nights.</div>`
      + `<div class="mt-nightn">Late-night avg · ${esc(clock(nightAvg))} / night</div>`,
  };
}

// The four pattern lines over the last 30 days, as [colour, markup].
export function patternsModel(d, d30, days7, screen = screenOf(d)) {
  const sums = new Array(7).fill(0);
  const counts = new Array(7).fill(0);
  let scr30 = 0;
  let brk30 = 0;
  let longest30 = 0;
  for (const dk of d30) {
    const s = screen(dk);
    scr30 += s;
    brk30 += breaksOn(d, dk);
    longest30 = Math.max(longest30, longestOn(d, dk));
    if (s > 0) {
      const wd = parseDay(dk).getDay();
      sums[wd] += s;
      counts[wd]++;
    }
  }
  let heavy = 0;
  let heavyAvg = 0;
  for (let i = 0; i < 7; i++) {
    const avg = counts[i] ? sums[i] / counts[i] : 0;
    if (avg > heavyAvg) {
      heavyAvg = avg;
      heavy = i;
    }
  }
  const night7 = sumOver(days7, (dk) => nightSecOn(d, dk));
  const lifeLongest = num(d.life?.longestSitSec);
  const longAll = lifeLongest > 0 ? lifeLongest : longest30;
  const rows = [];
  if (heavyAvg > 0) {
    rows.push(['#e8724d', `Heaviest day is ${bold(WEEKDAYS[heavy])} — averaging ${esc(fmtLong(heavyAvg))}.`]);
  }
  rows.push(['#e0a53a', night7 > 0
    ? `${bold(clock(night7))} of screen time after 11pm this week.`
    : 'No screen time after 11pm this week — nice.']);
  if (longAll > 0) rows.push(['#6fb2ee', `Longest unbroken session: ${bold(dur(longAll))}.`]);
  rows.push(['#9aa0ab', brk30 > 0
    ? `You pause about every ${bold(dur(scr30 / brk30))} on average.`
    : 'No breaks logged yet — step away and the timer resets.']);
  return rows;
}

export function habitsModel(d) {
  const { d30, days7, prev7 } = windowsOf(d);
  const screen = screenOf(d);
  const score = scoreModel(d, days7, screen);
  return {
    score,
    trend: trendModel(d),
    week: weekModel(d, days7, prev7, screen, score.recDen),
    night: nightModel(d, days7, score.cleanN),
    patterns: patternsModel(d, d30, days7, screen),
  };
}

const legendItem = ([col, label, value]) =>
  `<div class="mt-rli"><span class="mt-rld" style="background:${esc(col)}"></span>${esc(label)}`
  + `<span class="mt-rlv">${esc(value)}</span></div>`;

const GUIDELINES = [
  ['#37dca0', `Try ${bold('20-20-20')} — every 20 min, look 20 ft away for 20 sec.`],
  ['#e8724d', `Stand up ${bold('before your alert fires')} — beat your longest sit.`],
  ['#6fb2ee', `Wind down by ${bold('11pm')} to protect sleep from blue light.`],
  ['#e0a53a', `Aim for your ${bold('daily break goal')} to keep your streak alive.`],
];

const PANEL = heroBand(
  '<div class="mt-hleft">'
    + '<div class="mt-hlab">Habit score · <span id="hbScoreSpan">last 7 days</span></div>'
    + '<div class="mt-hsub">inferred from your screen-time habits</div>'
    + '<div id="hbScore" class="mt-hbig mt-count tnum" style="color:#7fe9c0">—</div>'
    + '<div id="hbScoreNote" class="mt-hbl">Building your baseline…</div>'
  + '</div>'
  + '<div class="mt-hrings"><div id="hlRings"></div><div id="hbRingLeg" class="mt-rlegend"></div></div>',
)
  + '<div class="mt-arow">'
  + '<div class="mt-card"><div class="mt-ct">Since you installed<span id="hbSinceTag" class="lk"></span></div>'
    + '<div id="hbTrend" class="mt-trend"></div></div>'
  + '<div class="mt-card"><div class="mt-ct">Weekly screen time<span class="lk">last 7 days</span></div>'
    + '<div id="hbWeekTotal" class="mt-tlbig mt-countdur tnum" data-sec="0">0m</div>'
    + '<div id="hbWeekDelta" class="mt-tldelta"></div><div id="hbWeekAvg" class="mt-hsteplbl"></div>'
    + '<div id="hlWeek" class="mt-tlchart"></div><div id="hbWeekX" class="mt-tlx"></div></div>'
  + '<div class="mt-card"><div class="mt-ct">Late-night use<span class="lk">after 11pm</span></div>'
    + '<div class="mt-night"><div id="hlNight" class="mt-gwrap2"><div id="hbNightVal" class="mt-gv2">—</div></div>'
    + '<div id="hbNightText"></div></div></div>'
  + '</div>'
  + '<div class="mt-brow">'
  + '<div class="mt-card"><div class="mt-ct">Your patterns<span id="hbPatTag" class="lk">last 30 days</span></div>'
    + '<div id="hbPatterns" class="mt-ins"></div></div>'
  + `<div class="mt-card"><div class="mt-ct">Guidelines</div><div class="mt-ins">${GUIDELINES.map(([c, h]) => insRow(c, h)).join('')}</div></div>`
  + '</div>';

export function renderHabits() {
  if (!$('hlRings')) return;
  const m = habitsModel(viewData());
  const { score, trend, week, night } = m;
  // Every chart is built before the first write: the gauges read themed colours, and a read after a
  // write would recompute the page's styles.
  const rings = activityRingsReal(score.rings);
  const curve = areaChart(week.points, 260, 78, '#9aa0ab', 'mthw');
  const gauge = miniGauge(score.r3, RING_COLOURS.wind);

  setHTML('hlRings', rings);
  setHTML('hbRingLeg', score.legend.map(legendItem).join(''));
  setText('hbScore', score.score);
  setText('hbScoreNote', score.note);

  setText('hbSinceTag', trend.tag);
  setHTML('hbTrend', trend.rows.map(trendRow).join(''));

  setText('hbWeekTotal', week.total)?.setAttribute('data-sec', String(week.scr7));
  setText('hbWeekDelta', week.delta);
  setText('hbWeekAvg', week.avg);
  setHTML('hlWeek', curve);
  setHTML('hbWeekX', week.letters.map((l) => `<span>${esc(l)}</span>`).join(''));

  const host = $('hlNight');
  if (host) {
    // The value element stays; only the gauge in front of it is replaced.
    for (const svg of host.querySelectorAll(':scope > svg')) svg.remove();
    host.insertAdjacentHTML('afterbegin', gauge);
  }
  setText('hbNightVal', night.value);
  setHTML('hbNightText', night.html);

  setHTML('hbPatterns', m.patterns.map(([c, h]) => insRow(c, h)).join(''));
}

export const habitsView = {
  name: 'habits',
  tab: 'health',
  panel: PANEL,
  provides: { renderHabits },
};
