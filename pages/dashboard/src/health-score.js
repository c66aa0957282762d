// The Screen Health Score: four day factors smoothed over the active days into one 0–1000 grade.
import { dayNumber, keyOfDate } from '../../shared/daykey.js';
import { clamp01 } from '../../shared/values.js';
import { $, setText } from '../../shared/dom.js';
import { esc } from '../../shared/esc.js';
import { breaksOn, dayTotalSec, historyIndex, longestOn, nightSecOn, todayKey } from './readers.js';
import { viewData } from './state.js';

export const HS_ALPHA = 0.10;
export const HS_SEED = 1.0;
export const HS_W = { load: 0.30, caden: 0.25, sit: 0.25, eve: 0.20 };
export const HS_FACTORS = [
  { key: 'load', name: 'Screen load' },
  { key: 'caden', name: 'Break cadence' },
  { key: 'sit', name: 'Sitting' },
  { key: 'eve', name: 'Evening' },
];

// screenSec, nightSec: the day's figures, when the caller has them.
export function dayFactors(d, dk, screenSec = dayTotalSec(d, dk), nightSec = nightSecOn(d, dk)) {
  const hours = screenSec / 3600;
  const breaks = breaksOn(d, dk);
  const sitMin = longestOn(d, dk) / 60;
  const nightMin = nightSec / 60;
  return {
    load: clamp01(1 - Math.max(0, hours - 2) / 8),
    caden: clamp01(breaks / Math.max(0.75, hours) / 1.3),
    sit: clamp01(1 - Math.max(0, sitMin - 45) / 75),
    eve: clamp01(1 - Math.max(0, nightMin - 30) / 150),
  };
}

// The factors of every day but today depend on the stored document alone: kept on its pass over
// the history (a new document brings a new pass). Today's read the live state.
function factorsOf(d) {
  const today = todayKey(d);
  const read = (day) => dayFactors(d, day.dk, day.sec, day.night);
  return (day) => (day.dk === today ? read(day) : (day.factors ??= read(day)));
}

// A day counts as of an instant once its local midnight has passed: its date is at or before the
// instant's local date.
const dayOfInstant = (ms) => dayNumber(keyOfDate(new Date(ms)));

// The score as of asOf over days already dated and sorted; factorsOf reads one day.
function healthOver(days, asOf, factorsOf) {
  const f = { load: HS_SEED, caden: HS_SEED, sit: HS_SEED, eve: HS_SEED };
  const last = dayOfInstant(asOf);
  let nDays = 0;
  for (const entry of days) {
    if (entry.n > last) break; // a day of the future (a clock set back) waits for its midnight
    const day = factorsOf(entry);
    f.load += HS_ALPHA * (day.load - f.load);
    f.caden += HS_ALPHA * (day.caden - f.caden);
    f.sit += HS_ALPHA * (day.sit - f.sit);
    f.eve += HS_ALPHA * (day.eve - f.eve);
    nDays++;
  }
  const composite = HS_FACTORS.reduce((t, { key }) => t + HS_W[key] * f[key], 0);
  return {
    score: Math.round(clamp01(composite) * 1000),
    nDays,
    facts: HS_FACTORS.map(({ key }) => Math.round(f[key] * 100)),
  };
}

// Over the active days (screen seconds, or a rollup with breaks) in calendar order; keys that name
// no date are left out.
export function allTimeHealth(d, asOf) {
  return healthOver(historyIndex(d).active, asOf || d.now, factorsOf(d));
}

// Seven calendar days back at the same wall-clock time (a daylight-saving week is not 7 × 24 h).
export function daysBefore(ms, n) {
  const t = new Date(ms);
  t.setDate(t.getDate() - n);
  return t.getTime();
}

const BANDS = [[880, 'Excellent'], [760, 'Very Good'], [620, 'Good'], [460, 'Fair']];
export const band = (score) => BANDS.find(([min]) => score >= min)?.[1] ?? 'Needs work';

// round((1 − score / 1000) × 100), halves upward, in whole numbers: in floating point 905 would give
// 9.4999… and round down. The score is a whole number of points.
export function topPercent(score) {
  return Math.min(99, Math.max(1, Math.floor((1000 - score + 5) / 10)));
}

const GRADES = [
  { min: 70, text: 'var(--mint2)', fill: 'linear-gradient(var(--mint),var(--mint2))' },
  { min: 45, text: 'var(--amber)', fill: 'linear-gradient(var(--amber),#c98a1e)' },
  { min: -Infinity, text: 'var(--coral)', fill: 'linear-gradient(var(--coral),#d15a34)' },
];
export const grade = (p) => GRADES.find((g) => p >= g.min);

// Everything the card shows, from the data alone.
export function healthCard(d) {
  const { active } = historyIndex(d);
  const factors = factorsOf(d); // both evaluations read the same days
  const h = healthOver(active, d.now, factors);
  const w = healthOver(active, daysBefore(d.now, 7), factors);
  const delta = h.score - w.score;
  const up = delta >= 0;
  return {
    score: h.score,
    band: band(h.score),
    of: `OF 1000 · TOP ${topPercent(h.score)}%`,
    delta: h.nDays < 2 ? 'tracking live' : `${up ? '▲' : '▼'} ${Math.abs(delta)} this week`,
    deltaColor: up ? 'var(--mint2)' : 'var(--amber)',
    bars: HS_FACTORS.map(({ name }, i) => ({ name, p: h.facts[i], ...grade(h.facts[i]) })),
  };
}

const barHeight = (p) => `${Math.max(4, p)}%`;

function barsHTML(bars) {
  return bars.map((b) => `<div class="sh-bcol"><div class="sh-bval" style="color:${b.text}">${b.p}%</div>`
    + `<div class="sh-btrack"><div class="sh-bfill" style="height:${barHeight(b.p)};background:${b.fill}"></div></div>`
    + `<div class="sh-bname">${esc(b.name)}</div></div>`).join('');
}

export function renderHealthScore(d = viewData()) {
  const scoreEl = $('shScore');
  if (!scoreEl) return;
  const card = healthCard(d);
  // An unchanged text is left alone: the usage redraw runs every minute whether or not the score moved.
  setText(scoreEl, String(card.score));
  setText($('shBand'), card.band);
  setText($('shOf'), card.of);
  const deltaEl = setText($('shDelta'), card.delta);
  if (deltaEl) deltaEl.style.color = card.deltaColor;
  const barsEl = $('shBars');
  if (!barsEl) return;
  const cols = barsEl.querySelectorAll('.sh-bcol');
  if (cols.length !== card.bars.length) {
    barsEl.innerHTML = barsHTML(card.bars);
    return;
  }
  // Updated in place so a changed factor's fill glides to its new height.
  card.bars.forEach((b, i) => {
    const val = setText(cols[i].querySelector('.sh-bval'), `${b.p}%`);
    val.style.color = b.text;
    const fill = cols[i].querySelector('.sh-bfill');
    fill.style.height = barHeight(b.p);
    fill.style.background = b.fill;
  });
}

export const SH_CARD = `<div class="sh-card">
  <div class="sh-glow"></div><div class="sh-topo"></div>
  <div class="sh-ch">
    <div><div class="sh-ttl">Screen Health Score</div><div class="sh-sub">Benchmarked live against clinical screen-time &amp; sedentary guidelines.</div></div>
    <div class="sh-chip"><span class="sh-dotlive"></span>Tracking live</div>
  </div>
  <div class="sh-xbody">
    <div class="sh-wall">
      <div id="shScore" class="sh-big tnum mt-count">0</div>
      <div class="sh-wrow"><span id="shBand" class="sh-wpill">—</span><span id="shDelta" class="sh-wdelta"></span></div>
      <div id="shOf" class="sh-wof">OF 1000</div>
    </div>
    <div id="shBars" class="sh-bars"></div>
  </div>
</div>`;
