// The What's new tab: the release history compiled into the page, newest first.
import { $ } from '../../shared/dom.js';
import { esc } from '../../shared/esc.js';
import { getVersion } from './shell.js';

export const REL_KIND = {
  new: { col: '#37dca0', label: 'New' },
  up: { col: '#4a90d9', label: 'Improved' },
  fix: { col: '#e0a53a', label: 'Fixed' },
  chg: { col: '#9aa0ab', label: 'Changed' },
  rm: { col: '#9aa0ab', label: 'Removed' },
};
export const kindOf = (k) => (Object.hasOwn(REL_KIND, k) ? REL_KIND[k] : REL_KIND.chg);

// Each new release adds its entry at the top.
export const RELEASES = [
  { v: '1.0.18', date: '2026-10-11', sum: 'A task list, tucked inside the pill.', items: [
    ['new', 'Tasks on the pill', 'Hover the pill and click the notepad to drop down a task list. Add tasks, tick them off, and click the notepad again to tuck the list away. They stay on this device and are still there after a restart.'],
    ['fix', 'Pill icons no longer stick', 'The hover icons could stay on, or flicker, when your cursor was nowhere near the pill. They now only show while you are really hovering it.'],
  ] },
  { v: '1.0.17', date: '2026-08-05', sum: 'Fernstroll now starts with your PC — quietly.', items: [
    ['new', 'Launch at startup, on by default', 'Fernstroll starts when you sign in and waits in the tray, so no sitting goes uncounted. Switch it off any time in Settings.'],
  ] },
  { v: '1.0.16', date: '2026-07-29', sum: 'A place to write things down — right next to the numbers.', items: [
    ['new', 'Notes tab', 'Jot down goals, thoughts or what made a day heavy. Notes save as you type, can be pinned and searched, and never leave this device.'],
    ['new', 'Stamp your day into a note', 'One click drops today’s screen time, breaks and longest sit into the note you are writing.'],
  ] },
  { v: '1.0.15', date: '2026-07-27', sum: 'A big one — right-click almost anything, a new activity heatmap, and a Fernstroll that knows when to back off.', items: [
    ['new', 'App-wide right-click menus', 'Right-click an app to recategorize, hide or stop tracking it, a day to copy its summary, or a number to copy it.'],
    ['new', '“When you’re on screen” heatmap', 'A grid of the last seven days by hour shows at a glance when your screen time piles up.'],
    ['new', 'Pick your day labels', 'Right-click the heatmap or the graphs to show days as letters, weekdays, dates or “Today” and “Yesterday”.'],
    ['new', 'Smart pausing', 'Reminders can hold off during meetings, while you relax, or outside the hours you choose.'],
    ['new', 'Pill progress ring + break countdown', 'An optional ring fills as the next reminder nears, and a countdown shows how much of a break is left.'],
    ['new', 'Global hotkeys', 'Ctrl+Alt+G says you are standing up and Ctrl+Alt+H shows or hides the pill — from any app.'],
    ['new', 'This “What’s new” tab', 'Every release and what it changed, right here in the dashboard.'],
    ['fix', 'Readable pill clock', 'The pill’s timer no longer jitters as the digits change.'],
    ['fix', 'Sharper pill alignment', 'The pill’s text and icons now sit exactly in the middle.'],
  ] },
  { v: '1.0.14', date: '2026-07-21', sum: 'Apply updates straight from the dashboard.', items: [
    ['up', 'Update from the dashboard', 'When a new version is ready, a card in the sidebar installs it and restarts Fernstroll with one click.'],
  ] },
  { v: '1.0.13', date: '2026-07-21', sum: 'A cleaner, easier-to-scan Settings and a clearer version readout.', items: [
    ['chg', 'Clearer version + Settings', 'Your version now shows under the wordmark, and Settings became one full-width column that’s easier to scan top-to-bottom.'],
    ['rm', 'Trimmed the Overview', 'Removed the duplicate in-chair timer — the status line above it already says how you’re doing.'],
  ] },
  { v: '1.0.12', date: '2026-07-20', sum: 'Full control over how Fernstroll checks for updates.', items: [
    ['new', 'Updater controls', 'Turn automatic update checks on or off, and check for a new version yourself whenever you like.'],
  ] },
  { v: '1.0.11', date: '2026-07-20', items: [
    ['chg', 'Overview reflow', 'The Overview’s cards were rearranged so the most useful numbers come first.'],
  ] },
  { v: '1.0.10', date: '2026-07-20', items: [
    ['new', 'Update-check interval', 'Choose how often Fernstroll looks for a new version.'],
  ] },
  { v: '1.0.9', date: '2026-07-20', items: [
    ['up', 'Smarter update checks', 'Update checks now wait for a quiet moment and no longer slow the start.'],
  ] },
  { v: '1.0.8', date: '2026-07-20', items: [
    ['up', 'Context-aware hero', 'The Overview’s headline now changes with how your sitting is going.'],
  ] },
  { v: '1.0.7', date: '2026-07-20', items: [
    ['new', 'Logs graph scaling', 'Set the ceiling of the Logs day graph, from one hour up to a full day.'],
  ] },
  { v: '1.0.6', date: '2026-07-20', items: [
    ['new', 'Richer logs + real app icons', 'Each day in Logs now shows its top apps, with the icons the apps really use.'],
  ] },
  { v: '1.0.5', date: '2026-07-20', items: [
    ['chg', 'Graphite dark theme', 'The dark theme moved to calm graphite greys that are easier on the eyes at night.'],
  ] },
  { v: '1.0.4', date: '2026-07-20', items: [
    ['new', 'Polished installer + quiet updates', 'A cleaner installer, and updates that install without getting in your way.'],
  ] },
  { v: '1.0.3', date: '2026-07-19', items: [
    ['new', 'Health score + 6-day graph', 'A Screen Health Score sums up your day, and a graph shows the days before it.'],
    ['fix', 'No lost sessions', 'Time tracked just before closing or restarting is now always saved.'],
  ] },
  { v: '1.0.2', date: '2026-07-19', items: [
    ['new', 'Update chip + all-time score', 'The pill shows a chip when an update is ready, and the dashboard keeps an all-time score.'],
  ] },
  { v: '1.0.1', date: '2026-07-18', items: [
    ['new', 'Pill dropdown menu', 'Click the pill for a menu with the dashboard, pausing and hiding the pill.'],
  ] },
  { v: '1.0.0', date: '2026-07-16', sum: 'Hello, Fernstroll. 🌱', items: [
    ['new', 'First release', 'The floating pill, screen-time tracking, and automatic updates — the beginning.'],
  ] },
];

const REL_DATE = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric', year: 'numeric' });

export function relDate(date) {
  const [y, m, day] = String(date).split('-').map(Number);
  const local = new Date(y, m - 1, day);
  return Number.isNaN(local.getTime()) ? '' : REL_DATE.format(local);
}

// The featured (newest) release is "Latest" even when it is the one running; "Installed" needs a
// known running version.
export function badgeOf(i, v, curVer) {
  if (i === 0) return 'latest';
  return curVer && v === curVer ? 'cur' : null;
}

function noteHTML([kind, lead, detail], feat) {
  const k = kindOf(kind);
  const label = feat ? `<span class="rel-k" style="color:${k.col}">${k.label}</span>` : '';
  const more = detail ? ` <span class="rel-d">${esc(detail)}</span>` : '';
  return `<div class="rel-note${feat ? '' : ' plain'}">${label}<span class="rel-t"><b>${esc(lead)}</b>${more}</span></div>`;
}

export function releasesHTML(releases, curVer) {
  return releases.map((r, i) => {
    const feat = i === 0;
    const badge = badgeOf(i, r.v, curVer);
    const badgeHTML = badge === 'latest' ? '<span class="rel-badge latest">Latest</span>'
      : badge === 'cur' ? '<span class="rel-badge cur">Installed</span>' : '';
    return `<div class="rel-item${feat ? ' feat' : ''}"><div class="rel-rail"><span class="rel-dot${feat ? ' new' : ''}"></span></div>`
      + `<div class="rel-body"><div class="rel-head"><span class="rel-ver">v${esc(r.v)}</span>`
      + `<span class="rel-date">${esc(relDate(r.date))}</span>${badgeHTML}</div>`
      + (r.sum ? `<div class="rel-sum">${esc(r.sum)}</div>` : '')
      + r.items.map((it) => noteHTML(it, feat)).join('')
      + '</div></div>';
  }).join('');
}

// The running version, from the shell: the brand label starts with a placeholder that is not it.
const running = { version: null, asked: false };

function askVersion() {
  if (running.asked) return;
  running.asked = true;
  getVersion().then((v) => {
    if (typeof v !== 'string' || !v.trim()) return;
    running.version = v.trim().replace(/^v/, '');
    renderReleases();
  }, () => {});
}

export function renderReleases() {
  const list = $('relList');
  if (!list) return;
  askVersion();
  list.innerHTML = releasesHTML(RELEASES, running.version);
}

// For tests: as at a fresh page load.
export function resetReleases() {
  running.version = null;
  running.asked = false;
}

export const whatsnewView = {
  name: 'whatsnew',
  tab: 'whatsnew',
  panel: '<div class="mt-card rel-card"><div class="mt-ct">What\'s new<span class="lk">release history</span></div>'
    + '<div id="relList" class="rel-list"></div></div>',
  provides: { renderReleases },
};
