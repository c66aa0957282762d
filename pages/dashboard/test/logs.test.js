// A zone with daylight saving, set before any date or formatter is made: "Yesterday" must hold
// across its 23- and 25-hour days.
process.env.TZ = 'Europe/Berlin';

const { default: test } = await import('node:test');
const { default: assert } = await import('node:assert/strict');
const { loadPage, click } = await import('../testkit/page.js');
const { useViews } = await import('../testkit/views.js');
const { mountPanels, runListeners } = await import('../src/views.js');
const { onClick } = await import('../src/frame.js');
const { resetState, state, zeroHud } = await import('../src/state.js');
const { dashDefaults } = await import('../../shared/config-keys.js');
const {
  barPct, fmtHr, hourSeries, hoverHTML, LOG_PAGE, logsView, recordedDays, relLabel, renderLogs, resetLogs, statusOf,
} = await import('../src/logs.js');

const $ = (id) => document.getElementById(id);
const at = (y, mo, d, h, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
const H = 3600;
const realNow = Date.now;

function page({ usage = {}, now = at(2026, 7, 25, 15), cfg = {}, hud = zeroHud() } = {}) {
  loadPage();
  useViews(logsView);
  mountPanels(document);
  document.addEventListener('click', onClick);
  resetState();
  resetLogs();
  Object.assign(state, { usage, hud, cfg: { ...dashDefaults(), ...cfg } });
  Date.now = () => now;
  renderLogs();
}
const rows = () => [...document.querySelectorAll('#logList .mt-logrow')];
const rowText = (r, sel) => r.querySelector(sel).textContent;

test.afterEach(() => { Date.now = realNow; });

test('load verdict boundaries', () => {
  const cases = [[0, 'good'], [3 * H - 1, 'good'], [3 * H, 'ok'], [6 * H - 1, 'ok'], [6 * H, 'high']];
  for (const [sec, want] of cases) assert.equal(statusOf(sec), want, `${sec} s`);
  page({ usage: { '2026-7-24': { 'chrome.exe': 3 * H }, '2026-7-23': { 'code.exe': 6 * H }, '2026-7-22': { 'x.exe': 3 * H - 1 } } });
  assert.deepEqual(rows().map((r) => rowText(r, '.mt-lpill')), ['Steady', 'Heavy', 'Light']);
  assert.equal($('logStatusLine').textContent, '3h 00m on screen — a steady day, mostly Chrome.');
});

test('relative days count calendar days across daylight-saving changes and the rollover hour', () => {
  const cases = [
    ['spring forward, a 23-hour day', '2026-3-29', '2026-3-30', 'Yesterday'],
    ['spring forward, two back', '2026-3-28', '2026-3-30', '2 days ago'],
    ['fall back, a 25-hour day', '2026-10-25', '2026-10-26', 'Yesterday'],
    ['fall back, two back', '2026-10-24', '2026-10-26', '2 days ago'],
    ['same day', '2026-10-26', '2026-10-26', 'Today'],
    ['a day after today reads as today', '2026-10-27', '2026-10-26', 'Today'],
  ];
  for (const [what, dk, today, want] of cases) assert.equal(relLabel(dk, today), want, what);

  // 02:30 on the morning after the spring change, before the 4 o'clock rollover: the logical day
  // that began the evening before is today, in the list and the detail alike.
  page({
    now: at(2026, 3, 30, 2, 30),
    usage: { '2026-3-29': { 'code.exe': H }, '2026-3-28': { 'code.exe': H }, '2026-3-27': { 'code.exe': H } },
  });
  assert.deepEqual(rows().map((r) => r.querySelector('.mt-lday i').textContent), ['Today', 'Yesterday', '2 days ago']);
  assert.equal($('logDayLong').textContent, 'Today');
  assert.equal($('logDateLong').textContent, 'March 29');
});

test('recorded days: hidden-only days are not recorded, order is by date not text', () => {
  const usage = {
    '2026-7-9': { 'code.exe': 100 },
    '2026-7-10': { 'steam.exe': 500 },
    '2026-7-8': { 'steam.exe': 50, 'code.exe': 0 },
    '2026-2-31': { 'code.exe': 70 }, // names no date: it cannot be placed, and must not upset the order
    _hours: {}, _stats: {},
  };
  page({ usage, cfg: { hideApps: { 'steam.exe': true } } });
  assert.deepEqual(recordedDays({ usage, cfg: state.cfg }), ['2026-7-9']);
  page({ usage });
  assert.deepEqual(rows().map((r) => r.dataset.logday), ['2026-7-10', '2026-7-9', '2026-7-8']);
  assert.ok(rows()[0].classList.contains('sel'));

  // Selecting a day, then hiding everything it holds: the newest remaining day takes over.
  click(rows()[1]);
  assert.equal(document.querySelector('.mt-logrow.sel').dataset.logday, '2026-7-9');
  state.cfg.hideApps = { 'code.exe': true };
  renderLogs();
  assert.deepEqual(rows().map((r) => r.dataset.logday), ['2026-7-10', '2026-7-8']);
  assert.equal(document.querySelector('.mt-logrow.sel').dataset.logday, '2026-7-10');
});

test('the smallest day keeps a 4 % bar', () => {
  assert.equal(barPct(1, 100000), 4);
  assert.equal(barPct(50, 100), 50);
  page({ usage: { '2026-7-24': { 'a.exe': 60 }, '2026-7-23': { 'a.exe': 10 * H } } });
  assert.deepEqual(rows().map((r) => r.querySelector('.mt-lbar i').style.width), ['4%', '100%']);
});

test('an empty document and a day without hours or rollup', () => {
  page();
  assert.match($('logList').textContent, /No days recorded yet\.After a little screen time/);
  assert.equal($('logDayLong').textContent, 'No data yet');
  assert.equal($('logStatusLine').textContent, 'Your day-by-day history will appear here.');
  assert.equal($('logScreen').textContent, '0m');

  page({ usage: { '2026-7-20': { 'code.exe': 1800 } } });
  assert.equal($('logScreen').textContent, '30:00');
  assert.equal($('logBreaks').textContent, '—');
  assert.equal($('logLongest').textContent, '—');
  assert.match($('logHourly').querySelector('.mt-aline').getAttribute('d'), /^M0,88 C160,88 160,88 320,88$/);
});

test('today reads the live sit; other days their rollup', () => {
  const usage = {
    '2026-7-25': { 'code.exe': 100 }, '2026-7-24': { 'code.exe': 100 },
    _stats: { '2026-7-25': { b: 1, l: 60 }, '2026-7-24': { b: 4, l: 754 } },
  };
  page({ usage, hud: { elapsed: 900, breaks: 3, longest: 600, hadBreak: true } });
  assert.deepEqual(['logBreaks', 'logLongest'].map((id) => $(id).textContent), ['3', '15:00']);
  click(rows()[1]);
  assert.deepEqual(['logDayLong', 'logBreaks', 'logLongest'].map((id) => $(id).textContent), ['Friday', '4', '12:34']);
});

test('application names reach the status line, tiles and rows as text', () => {
  const evil = '<img src=x onerror=alert(1)>';
  page({ usage: { '2026-7-25': { [evil]: 200, 'a"b.exe': 100 } } });
  assert.equal($('logStatusLine').textContent, `5:00 on screen — a light day, mostly ${evil}.`);
  assert.equal($('logActive').textContent, evil);
  assert.equal(document.querySelectorAll('.mt-logs img').length, 0);
  const app = document.querySelector('#logTopApps .mt-ar');
  assert.equal(app.dataset.exe, evil);
  assert.equal(app.dataset.dur, '3m');
  assert.equal(app.querySelector('.mt-an').textContent, evil);
  assert.equal(document.querySelectorAll('#logTopApps .mt-ar')[1].dataset.exe, 'a"b.exe');
});

test('the hourly chart: modes, the ceiling and the hover', async (t) => {
  // 30 minutes in each of four hours from 4 a.m.; the logical day starts at 4.
  const hours = Array(24).fill(0);
  for (const h of [4, 5, 6, 7]) hours[h] = 1800;
  const usage = { '2026-7-25': { 'code.exe': 7200 }, '2026-7-24': { 'code.exe': 60 }, _hours: { '2026-7-25': hours } };

  await t.test('cumulative under a 60-minute ceiling runs along the top, the tooltip tells the whole total', () => {
    const s = hourSeries(hours, 4, 1, 60);
    assert.deepEqual(s.series.slice(0, 5), [30, 60, 90, 120, 120]);
    assert.deepEqual(s.drawn.slice(0, 5), [30, 60, 60, 60, 60]);
    assert.equal(hoverHTML({ ...s, mode: 1 }, 3), '7a<div class="ins-tsub">by 7a · 2h 0m total</div>');
    assert.equal(hoverHTML({ ...s, mode: 0 }, 3), '7a<div class="ins-tsub">30:00 on screen</div>');
  });

  await t.test('ceiling labels', () => {
    const cases = [[0, '0'], [-5, '0'], [30, '30m'], [59.6, '60m'], [60, '1h'], [90, '1.5h'], [120, '2h'], [240, '4h'], [1440, '24h']];
    for (const [min, want] of cases) assert.equal(fmtHr(min), want, `${min}`);
  });

  await t.test('the mode switch and the select keep the selected day', () => {
    page({ usage });
    click(rows()[1]);
    click(document.querySelector('[data-logmode="1"]'));
    const sel = $('logYSel');
    sel.value = '60';
    runListeners('change', { target: sel });
    assert.equal(document.querySelector('.mt-logrow.sel').dataset.logday, '2026-7-24');
    assert.ok(document.querySelector('[data-logmode="1"]').classList.contains('on'));
    assert.ok(!document.querySelector('[data-logmode="0"]').classList.contains('on'));
    assert.deepEqual([...$('logHourly').querySelectorAll('.mt-lgl span')].map((s) => s.textContent), ['1h', '30m', '0']);
    assert.deepEqual([...$('logHourly').querySelectorAll('.mt-lgl')].map((g) => g.style.top), ['8px', '48px', '88px']);
    assert.equal($('logHourlyX').textContent, '4a9a1p6p10p3a');
  });

  await t.test('the tooltip is placed from the pointer in the page\'s unzoomed pixels', () => {
    page({ usage });
    const host = $('logHourly');
    host.getBoundingClientRect = () => ({ left: 100, top: 300, width: 230, height: 96, right: 330, bottom: 396 });
    // The pointer over the middle of the chart (x = 215 page pixels) arrives as 215 × 0.9 client pixels.
    host.dispatchEvent(new window.MouseEvent('mousemove', { clientX: 215 * 0.9, clientY: 340 * 0.9 }));
    const tip = $('insTip');
    assert.equal(tip.hidden, false);
    // i = round(115 / 230 × 23) = 12, the hour 4 + 12 = 16
    assert.equal(tip.firstChild.textContent, '4p');
    assert.equal(tip.style.left, `${100 + (12 / 23) * 230}px`);
    assert.equal(tip.style.top, '300px');
    assert.equal($('logCross').hidden, false);
    host.dispatchEvent(new window.MouseEvent('mouseleave'));
    assert.equal(tip.hidden, true);
    assert.equal($('logCross').hidden, true);
  });
});

test('a long history is drawn a page at a time as it scrolls, and redraws keep what was drawn', () => {
  const usage = {};
  let dk = '2026-7-25';
  for (let i = 0; i < 1100; i++) {
    usage[dk] = { 'code.exe': 600 + i };
    const d = new Date(...dk.split('-').map((v, j) => Number(v) - (j === 1 ? 1 : 0)));
    d.setDate(d.getDate() - 1);
    dk = `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
  }
  page({ usage });
  assert.equal(rows().length, LOG_PAGE);
  // jsdom lays nothing out: every scroll reads as being at the end of the list.
  $('logList').dispatchEvent(new window.Event('scroll'));
  assert.equal(rows().length, 2 * LOG_PAGE);
  click(rows()[LOG_PAGE + 5]);
  assert.equal(rows().length, 2 * LOG_PAGE);
  assert.equal(document.querySelectorAll('.mt-logrow.sel').length, 1);
  assert.equal(rows()[LOG_PAGE + 5].classList.contains('sel'), true);
});

test('a reload replaces only the rows that changed and keeps the selection', () => {
  const usage = (today) => ({ '2026-7-25': { 'a.exe': today }, '2026-7-24': { 'a.exe': 200 }, '2026-7-23': { 'a.exe': 300 } });
  page({ usage: usage(100) });
  click(rows()[2]);
  const [, r1, r2] = rows();
  state.usage = usage(150);
  renderLogs();
  assert.equal(rows()[0].querySelector('.mt-ltot').textContent, '2:30');
  assert.ok(rows()[1] === r1 && rows()[2] === r2);
  assert.deepEqual(rows().map((r) => r.classList.contains('sel')), [false, false, true]);
  // A new day on top: every row moves down one place.
  state.usage = { ...usage(150), '2026-7-26': { 'a.exe': 50 } };
  Date.now = () => at(2026, 7, 26, 15);
  renderLogs();
  assert.deepEqual(rows().map((r) => [r.dataset.logday, r.querySelector('.mt-lday i').textContent, r.classList.contains('sel')]),
    [['2026-7-26', 'Today', false], ['2026-7-25', 'Yesterday', false], ['2026-7-24', '2 days ago', false], ['2026-7-23', '3 days ago', true]]);
});
