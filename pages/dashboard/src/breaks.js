// The Breaks tab: time reclaimed, the longest escapes, the break goal, breaks by day, the milestones
// and the streak calendar. The model functions take `d` (viewData) so tests pass fixtures.
import { parseDay } from '../../shared/daykey.js';
import { num } from '../../shared/values.js';
import { barsHTML, heroBand, ringGauge } from './charts.js';
import { setHTML } from './dom.js';
import { $, setText } from '../../shared/dom.js';
import { fmtLong, plural } from './format.js';
import { esc } from '../../shared/esc.js';
import { breakEvents, breaksOn, isToday, offOn, wdLetters } from './readers.js';
import { viewData } from './state.js';
import { goalOf, sumOver, windowsOf } from './weeks.js';

// By a break's length, first match wins.
export const TIER = [
  { min: 7200, name: 'Long escape', col: '#9aa0ab' },
  { min: 3600, name: 'Extended break', col: '#4a90d9' },
  { min: 1800, name: 'Proper break', col: '#e0a53a' },
  { min: 0, name: 'Quick break', col: '#7f858f' },
];
export const tierOf = (sec) => TIER.find((t) => num(sec) >= t.min) ?? TIER[TIER.length - 1];

const BIG_ESCAPE_SEC = 7200;
const EARLY_HOUR = 9;
const CENTURY = 100;
const STREAK_TIERS = [30, 14, 7, 3];

// Made once: a formatter per row costs more than the row.
const WHEN_DAY = new Intl.DateTimeFormat(undefined, { weekday: 'short' });
const WHEN_TIME = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' });

// When a logged break started, as the user's locale writes its weekday and time ("Tue · 3:05 PM");
// '' without a usable start.
export function breakWhen(t) {
  if (typeof t !== 'number' || !Number.isFinite(t)) return '';
  const date = new Date(t);
  return Number.isNaN(date.getTime()) ? '' : `${WHEN_DAY.format(date)} · ${WHEN_TIME.format(date)}`;
}

// The logged breaks, longest first; equal lengths keep their logged order (the sort is stable).
export function loggedBreaks(d) {
  return breakEvents(d)
    .filter((e) => Number.isFinite(e.t) || Number.isFinite(e.dur))
    .sort((a, b) => num(b.dur) - num(a.dur));
}

export function reclaimNote(reclaim, prevOff) {
  if (prevOff === 0) return 'Your first week of reclaimed time.';
  const rd = reclaim - prevOff;
  return rd >= 0 ? `Up ${fmtLong(rd)} vs last week.` : `Down ${fmtLong(-rd)} vs last week.`;
}

export function weekBreaksNote(brk7, prevBrk) {
  if (prevBrk === 0) return 'keep it going';
  const bd = brk7 - prevBrk;
  return bd >= 0 ? `${bd} more than last wk` : `${-bd} fewer than last wk`;
}

// The longest escape: the lifetime record, and the note naming when the longest logged break
// started. The log keeps only the latest breaks, so that break may be shorter than the record.
export function longestEscape(d, log) {
  const lifeLongest = num(d.life?.longestBreakSec);
  const top = log[0];
  const longSec = lifeLongest > 0 ? lifeLongest : num(top?.dur);
  const note = top ? breakWhen(top.t) : 'all-time best';
  return { longSec, text: fmtLong(longSec), note };
}

export function milestones(d, log, longSec) {
  const best = num(d.life?.bestStreak);
  const allBrk = num(d.life?.breaks);
  const sTier = STREAK_TIERS.find((n) => best >= n) ?? 0;
  const early = log.some((e) => Number.isFinite(e.t) && new Date(e.t).getHours() < EARLY_HOUR);
  return [
    { icon: '★', name: `${sTier || 3}-day streak`, on: best >= 3,
      text: best >= 3 ? `Hit your goal ${sTier} days running` : 'Hit your break goal 3 days running' },
    { icon: '↑', name: 'Big escape', on: longSec >= BIG_ESCAPE_SEC,
      text: longSec >= BIG_ESCAPE_SEC ? 'Took a break over 2 hours long' : `Take a break over 2 hours — best ${fmtLong(longSec)}` },
    { icon: '☀', name: 'Early riser', on: early,
      text: early ? 'Took a break before 9am' : 'Take a break before 9am' },
    { icon: '∞', name: 'Century', on: allBrk >= CENTURY,
      text: allBrk >= CENTURY ? '100+ breaks all-time' : `100 breaks all-time · ${allBrk} so far` },
  ];
}

export function breaksModel(d) {
  const { days7, prev7, days14 } = windowsOf(d);
  const goal = goalOf(d.cfg);
  const log = loggedBreaks(d);
  const reclaim = sumOver(days7, (dk) => offOn(d, dk));
  const prevOff = sumOver(prev7, (dk) => offOn(d, dk));
  const perDay7 = days7.map((dk) => breaksOn(d, dk));
  const brk7 = perDay7.reduce((t, b) => t + b, 0);
  const prevBrk = sumOver(prev7, (dk) => breaksOn(d, dk));
  const escape = longestEscape(d, log);
  const badges = milestones(d, log, escape.longSec);
  const daysHit = perDay7.filter((b) => b >= goal).length;
  return {
    reclaim,
    reclaimText: fmtLong(reclaim),
    reclaimNote: reclaimNote(reclaim, prevOff),
    escape,
    brk7,
    weekBreaksNote: weekBreaksNote(brk7, prevBrk),
    streak: plural(num(d.life?.currentStreak), 'day'),
    streakNote: `best · ${num(d.life?.bestStreak)} days`,
    escapes: log.slice(0, 5).map((e) => ({ tier: tierOf(e.dur), when: breakWhen(e.t), len: fmtLong(e.dur) })),
    daysHit,
    goalLeg: `${goal}+ breaks / day`,
    bars: { vals: perDay7, labels: wdLetters(days7), hi: days7.length - 1 },
    badges,
    badgeTag: `${badges.filter((b) => b.on).length} of ${badges.length} unlocked`,
    calHead: wdLetters(days14.slice(0, 7)),
    cal: days14.map((dk) => ({
      day: parseDay(dk).getDate(),
      cls: isToday(d, dk) ? 'today' : breaksOn(d, dk) >= goal ? 'hit' : '',
    })),
  };
}

const escapeRow = ({ tier, when, len }, i) =>
  `<div class="mt-ar"><span class="mt-ai" style="background:${esc(tier.col)}">${esc(tier.name.charAt(0))}</span>`
  + `<div class="mt-am"><div class="mt-an">${esc(tier.name)}</div><div class="mt-ac">${esc(when)}</div></div>`
  + `<div class="mt-av"><div class="mt-avv tnum">${esc(len)}</div>${i === 0 ? '<div class="mt-avd">record</div>' : ''}</div></div>`;

const badge = (b) =>
  `<div class="mt-badge${b.on ? '' : ' lock'}"><div class="mt-bic">${esc(b.icon)}</div>`
  + `<div class="mt-bnm">${esc(b.name)}</div><div class="mt-bds">${esc(b.text)}</div></div>`;

// A hero pill: its value (with extra classes), label and note.
const pill = (pillCls, id, valueCls, initial, label, noteId) =>
  `<div class="mt-hpill${pillCls}"><div id="${id}" class="mt-hpv tnum${valueCls}">${initial}</div>`
  + `<div class="mt-hpp">${label}</div><div id="${noteId}" class="mt-hpn"></div></div>`;

const PANEL = heroBand(
  '<div class="mt-hleft">'
    + '<div class="mt-hlab">Time reclaimed · <span id="brReclaimSpan">last 7 days</span></div>'
    + '<div class="mt-hsub">hours you spent away from the screen</div>'
    + '<div id="brReclaim" class="mt-hbig mt-countdur tnum" data-sec="0" style="color:#7fe9c0">0m</div>'
    + '<div id="brReclaimNote" class="mt-hbl"></div>'
  + '</div>'
  + '<div class="mt-hpills">'
    + pill(' big', 'brLongest', '', '0m', 'longest escape', 'brLongestNote')
    + pill('', 'brWeekBreaks', ' mt-count', '0', 'breaks taken', 'brWeekBreaksNote')
    + pill('', 'brStreak', '', '0 days', 'day streak', 'brStreakNote')
  + '</div>',
)
  + '<div class="mt-arow">'
  + '<div class="mt-card"><div class="mt-ct">Your longest escapes<span class="lk">recent</span></div>'
    + '<div id="brEscapes" class="mt-alist"></div></div>'
  + '<div class="mt-card"><div class="mt-ct">Break goal<span class="lk">last 7 days</span></div>'
    + '<div id="brGauge" class="mt-gwrap"></div>'
    + '<div class="mt-alegend mt-goalleg"><span><i class="mt-mintsq"></i><span id="brGoalLeg">goal / day</span></span></div></div>'
  + '<div class="mt-card"><div class="mt-ct">Breaks by day<span class="mt-alegend"><span><i class="mt-mintsq"></i>breaks</span></span></div>'
    + '<div id="brBreakBars" class="mt-bars"></div></div>'
  + '</div>'
  + '<div class="mt-brow">'
  + '<div class="mt-card"><div class="mt-ct">Milestones<span id="brBadgeTag" class="lk"></span></div>'
    + '<div id="brBadges" class="mt-badges"></div></div>'
  + '<div class="mt-card"><div class="mt-ct">Streak calendar<span class="lk">last 2 weeks</span></div>'
    + '<div id="brCalH" class="mt-calh"></div><div id="brCal" class="mt-cal"></div>'
    + '<div class="mt-calkey"><i class="mt-mintsq"></i>Goal hit · <i class="mt-todaysq"></i>Today</div></div>'
  + '</div>';

export function renderBreaks() {
  if (!$('brGauge')) return;
  const m = breaksModel(viewData());
  // Built before the first write: the gauge reads themed colours.
  const gauge = ringGauge(m.daysHit / 7)
    + `<div class="mt-gc"><div class="mt-gv">${m.daysHit}/7</div><div class="mt-gvl">days hit</div></div>`;

  setText('brReclaim', m.reclaimText)?.setAttribute('data-sec', String(m.reclaim));
  setText('brReclaimNote', m.reclaimNote);
  setText('brLongest', m.escape.text);
  setText('brLongestNote', m.escape.note);
  setText('brWeekBreaks', String(m.brk7));
  setText('brWeekBreaksNote', m.weekBreaksNote);
  setText('brStreak', m.streak);
  setText('brStreakNote', m.streakNote);

  setHTML('brEscapes', m.escapes.length
    ? m.escapes.map(escapeRow).join('')
    : '<div class="mt-empty">Your longest breaks show up here as you take them.</div>');
  setHTML('brGauge', gauge);
  setText('brGoalLeg', m.goalLeg);
  setHTML('brBreakBars', barsHTML(m.bars.vals, m.bars.labels, m.bars.hi));

  setText('brBadgeTag', m.badgeTag);
  setHTML('brBadges', m.badges.map(badge).join(''));
  setHTML('brCalH', m.calHead.map((l) => `<span class="mt-calhx">${esc(l)}</span>`).join(''));
  setHTML('brCal', m.cal.map((c) => `<div class="mt-cald${c.cls ? ` ${c.cls}` : ''}">${c.day}</div>`).join(''));
}

export const breaksView = {
  name: 'breaks',
  tab: 'breaks',
  panel: PANEL,
  provides: { renderBreaks },
};
