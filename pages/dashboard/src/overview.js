// The Overview tab: the live hero, today's screen-time pills and the Recent Sessions ticker. It also
// owns the usage redraw of the analytics views (`renderData`), in their fixed order.
import { addDays, HOUR_MS, parseDay } from '../../shared/daykey.js';
import { dashDefault, STAGE_KEYS } from '../../shared/config-keys.js';
import { num } from '../../shared/values.js';
import { heat } from './charts.js';
import { $, setText, writeHTML } from '../../shared/dom.js';
import { fmtShort, plural } from './format.js';
import { esc } from '../../shared/esc.js';
import { renderHealthScore, SH_CARD } from './health-score.js';
import { renderInsightsData } from './insights.js';
import { aggregate, breakEvents, todayKey } from './readers.js';
import { viewData } from './state.js';
import { callView, guarded } from './views.js';

// The stage ladder as the dashboard shows it: the sit length alone, strict less-than, first match.
export const SIT_STAGES = [
  { stage: 'fresh', below: 'warn', head: 'You just settled in.', sub: 'All good — enjoy the flow.' },
  { stage: 'warn', below: 'nag', head: "You've been at it a bit.", sub: 'A stretch soon would feel good.' },
  { stage: 'nag', below: 'warning', head: 'Time to stand up. 🧍', sub: "You're due for a break — get moving." },
  { stage: 'warning', below: 'critical', head: 'Seriously, get up.', sub: "You're past due. Walk it off. ⚠️" },
  { stage: 'critical', below: 'insane', head: 'Stand up NOW. 🚨', sub: "Your body's begging you to move." },
  { stage: 'insane', below: null, head: 'Go fern stroll. 🌱🔥', sub: 'This sit has gone way too long.' },
];

// A missing or zero threshold counts as its default.
export function thresholds(cfg) {
  const t = {};
  for (const k of STAGE_KEYS) t[k] = num(cfg?.[k]) > 0 ? cfg[k] : dashDefault(k);
  return t;
}

export function sitStatus(d) {
  const e = num(d.hud?.elapsed);
  const t = thresholds(d.cfg);
  const m = e / 60;
  const row = SIT_STAGES.find((r) => r.below === null || m < t[r.below]);
  return { ...row, dot: heat(e, t) };
}

// Today's pills, whatever range Insights shows.
export function overviewPills(d) {
  const agg = aggregate(d, [todayKey(d)]);
  if (!(agg.total > 0)) {
    return [{ big: true, value: '0m', label: 'total screen', note: 'tracking starts when you use your PC' }];
  }
  const pills = [{ big: true, value: fmtShort(agg.total), label: 'total screen', note: `across ${plural(agg.apps.length, 'app')}` }];
  agg.cats.slice(0, 3).forEach((c, i) => {
    const top = agg.apps.find((a) => a.cat === c.cat);
    pills.push({
      big: i === 0,
      value: fmtShort(c.sec),
      label: `${Math.round((c.sec / agg.total) * 100)}% · ${c.cat}`,
      note: top ? top.name : '',
    });
  });
  return pills;
}

export function pillsHTML(pills) {
  return pills.map((p) => `<div class="mt-hpill${p.big ? ' big' : ''}"><div class="mt-hpv tnum">${esc(p.value)}</div>`
    + `<div class="mt-hpp">${esc(p.label)}</div><div class="mt-hpn">${esc(p.note)}</div></div>`).join('');
}

// At most this many chips: 47 stretches of history and the now chip.
export const SR_MAX = 48;

// The instants whose day key is dk: from its rollover hour to the next day's (a daylight-saving
// day is 23 or 25 hours long). One conversion instead of one per logged break.
export function logicalDaySpan(dk, dayStart) {
  const shift = dayStart * HOUR_MS;
  return { from: parseDay(dk).getTime() + shift, to: parseDay(addDays(dk, 1)).getTime() + shift };
}

// Today's stretches from the break log, oldest first, then the current sit; null when the day has
// nothing to show yet.
export function rhythmItems(d) {
  const { from, to } = logicalDaySpan(todayKey(d), d.dayStart);
  const events = breakEvents(d)
    .filter((ev) => num(ev.t) >= from && num(ev.t) < to)
    .sort((a, b) => num(a.t) - num(b.t));
  const elapsed = num(d.hud?.elapsed);
  if (!events.length && elapsed === 0) return null;
  const items = [];
  for (const ev of events) {
    if (num(ev.sit) > 0) items.push({ type: 'act', sec: num(ev.sit) });
    if (num(ev.dur) > 0) items.push({ type: 'brk', sec: num(ev.dur) });
  }
  return [...items.slice(-(SR_MAX - 1)), { type: 'now', sec: elapsed }];
}

const CHIP_DOT = { act: '#9aa0ab', brk: '#e0a53a' };
const CHIP_TAG = { act: 'active', brk: 'break' };

export function chipsHTML(items) {
  return items.map(({ type, sec }) => (type === 'now'
    ? `<div class="sr-chip now"><span class="sr-livedot sr-blink"></span><span class="sr-nowt">${fmtShort(sec)}</span> <span class="sr-t">active · now</span></div>`
    : `<div class="sr-chip ${type}"><span class="sr-cdot" style="background:${CHIP_DOT[type]}"></span>${fmtShort(sec)} <span class="sr-t">${CHIP_TAG[type]}</span></div>`)).join('');
}

const SR_EMPTY = 'No sessions yet today — active and break stretches appear here as they happen.';

export function renderSitStatus(d = viewData()) {
  const s = sitStatus(d);
  setText($('ovHeroHead'), s.head);
  setText($('ovHeroSub'), s.sub);
  const dot = $('ovHeroDot');
  // The engine gives the colour back in its own spelling ("rgb(1, 2, 3)"), so the last one written
  // is kept beside it to compare with.
  if (dot && dot.dataset.dot !== s.dot) {
    dot.dataset.dot = s.dot;
    dot.style.background = s.dot;
  }
}

export function renderLive() {
  const d = viewData();
  setText($('ovRhythm')?.querySelector('.sr-nowt'), fmtShort(num(d.hud?.elapsed)));
  renderSitStatus(d);
}

function renderPills(d) {
  writeHTML($('ovPills'), pillsHTML(overviewPills(d)));
}

const wired = new WeakSet();
const LIVE_EDGE_PX = 8;

export function wireRhythmScroll(host) {
  if (wired.has(host)) return;
  wired.add(host);
  let drag = null;
  host.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0) return;
    drag = { x: ev.clientX, left: host.scrollLeft };
    host.classList.add('drag');
    try {
      host.setPointerCapture(ev.pointerId);
    } catch {
      // a pointer that cannot be captured still drags while it stays over the strip
    }
  });
  host.addEventListener('pointermove', (ev) => {
    if (drag) host.scrollLeft = drag.left - (ev.clientX - drag.x);
  });
  const end = () => {
    drag = null;
    host.classList.remove('drag');
  };
  host.addEventListener('pointerup', end);
  host.addEventListener('pointercancel', end);
  host.addEventListener('wheel', (ev) => {
    if (host.scrollWidth <= host.clientWidth) return; // nothing to scroll: the page scrolls
    ev.preventDefault();
    host.scrollLeft += Math.abs(ev.deltaY) > Math.abs(ev.deltaX) ? ev.deltaY : ev.deltaX;
  }, { passive: false });
}

const atLiveEdge = (host) =>
  host.scrollWidth <= host.clientWidth || host.scrollWidth - host.clientWidth - host.scrollLeft < LIVE_EDGE_PX;

// Whether the strip follows its live edge: true until the user scrolls away from it, and again once
// they scroll back. Taken from the scrolls themselves, not from where the strip stands at a redraw:
// a strip drawn while the window or its tab was hidden stands at its left end without anyone having
// scrolled there.
const following = new WeakMap();
const follows = (host) => following.get(host) ?? true;
const toLiveEdge = (host) => {
  if (follows(host)) host.scrollLeft = host.scrollWidth;
};
function wireRhythmFollow(host) {
  const win = host.ownerDocument.defaultView;
  host.addEventListener('scroll', () => {
    if (host.clientWidth > 0) following.set(host, atLiveEdge(host));
  }, { passive: true });
  // Shown again, or laid out anew (its tab opened, the window resized): back to the live edge.
  host.ownerDocument.addEventListener('visibilitychange', () => {
    if (host.ownerDocument.visibilityState !== 'hidden') toLiveEdge(host);
  });
  if (typeof win?.ResizeObserver === 'function') new win.ResizeObserver(() => toLiveEdge(host)).observe(host);
}

// Where the strip stands, read before a redraw writes anything.
export function rhythmPlace(host = $('ovRhythm')) {
  if (!host || host.ownerDocument.visibilityState === 'hidden') return null;
  return { atEnd: follows(host), left: host.scrollLeft };
}

// A user parked at the live edge follows it; one reading history stays where they were. Placing
// needs the new chips laid out, so it waits for the next frame, which lays them out anyway; a
// redraw before that frame keeps the place first read.
const placing = new WeakMap();
function placeRhythm(host, at) {
  host.scrollLeft = at.atEnd ? host.scrollWidth : Math.min(at.left, host.scrollWidth);
}
function placeOnFrame(host, at) {
  const frame = globalThis.requestAnimationFrame;
  if (typeof frame !== 'function') {
    placeRhythm(host, at);
    return;
  }
  if (!placing.has(host)) {
    frame(() => {
      const first = placing.get(host);
      placing.delete(host);
      placeRhythm(host, first);
    });
    placing.set(host, at);
  }
}

// The history chips' markup each strip was last given.
const drawnHistory = new WeakMap();

// at: the strip's place as rhythmPlace read it before the redraw began writing.
export function renderSessionRhythm(d = viewData(), at = null) {
  const host = $('ovRhythm');
  if (!host) return;
  if (!wired.has(host)) wireRhythmFollow(host);
  wireRhythmScroll(host);
  const items = rhythmItems(d);
  // The history chips change only with the break log; between its changes the now chip's clock is
  // its only text that moves, and the strip stays as it is (and where it is scrolled to).
  const history = items ? chipsHTML(items.slice(0, -1)) : `<div class="sr-empty">${SR_EMPTY}</div>`;
  const nowChip = items ? chipsHTML(items.slice(-1)) : '';
  const nowText = host.querySelector('.sr-nowt');
  if (drawnHistory.get(host) === history && Boolean(items) === Boolean(nowText)) {
    if (items) setText(nowText, fmtShort(items.at(-1).sec));
    return;
  }
  drawnHistory.set(host, history);
  if (host.ownerDocument.visibilityState === 'hidden') {
    host.innerHTML = history + nowChip;
    return;
  }
  const place = items ? placing.get(host) ?? at ?? rhythmPlace(host) : null;
  host.innerHTML = history + nowChip;
  if (place) placeOnFrame(host, place);
}

// Every usage-derived view of the analytics tabs, in this order. One failing section must not
// blank the others, so each runs on its own.
const DATA_STEPS = [
  renderPills,
  renderHealthScore,
  renderSessionRhythm,
  () => callView('renderScreenAnalytics'),
  renderInsightsData,
];

export function renderData() {
  const d = viewData();
  const at = guarded(rhythmPlace, []) ?? null; // before the first write
  for (const step of DATA_STEPS) guarded(step, [d, at]);
}

export const OVERVIEW_PANEL = `<div class="mt-hero">
  <div class="mt-hsphere"></div><div class="mt-htopo"></div>
  <div class="mt-hrow">
    <div class="mt-hleft">
      <div class="mt-hlab"><span id="ovHeroDot" class="mt-herodot"></span>Live status</div>
      <div id="ovHeroHead" class="mt-herohead">You just settled in.</div>
      <div id="ovHeroSub" class="mt-herosub">All good — enjoy the flow.</div>
    </div>
    <div id="ovPills" class="mt-hpills"></div>
  </div>
</div>
${SH_CARD}
<div class="sr-card">
  <div class="sh-ch"><div><div class="sh-ttl sr-ttl">Recent Sessions</div><div class="sh-sub">Rolling log — newest on the right, history flows off to the left.</div></div></div>
  <div class="sr-tick"><div class="sr-trail"></div><div id="ovRhythm" class="sr-chips"></div></div>
</div>`;

export const overviewView = {
  name: 'overview',
  tab: 'overview',
  panel: OVERVIEW_PANEL,
  provides: { renderLive, renderData },
};
