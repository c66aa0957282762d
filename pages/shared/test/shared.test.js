// A zone with daylight saving, set before any date is made: the day rules must hold on its 23- and
// 25-hour days.
process.env.TZ = 'Europe/Berlin';

const { default: test } = await import('node:test');
const { default: assert } = await import('node:assert/strict');
const { addDays, compareDays, dayKeyAt, dayNumber, daysBack, isDayKey, lastDays, parseDay } = await import('../daykey.js');
const { esc } = await import('../esc.js');

const at = (y, mo, d, h, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();

test('esc replaces the five markup characters, in text and attributes alike', () => {
  assert.equal(esc(`<a href="x" title='y'>Tom & Jerry</a>`),
    '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;Tom &amp; Jerry&lt;/a&gt;');
  assert.equal(esc('&amp;'), '&amp;amp;');
  assert.equal(esc(42), '42');
  assert.equal(esc(null), '');
  assert.equal(esc(undefined), '');
});

test('day keys follow the rollover hour', () => {
  const cases = [
    ['03:59 belongs to the previous day', at(2026, 7, 6, 3, 59), 4, '2026-7-5'],
    ['04:00 starts the new one', at(2026, 7, 6, 4, 0), 4, '2026-7-6'],
    ['dayStart 0 follows the calendar', at(2026, 7, 6, 0, 0), 0, '2026-7-6'],
    ['no leading zeros', at(2026, 10, 1, 12), 4, '2026-10-1'],
    ['the night into a new year', at(2027, 1, 1, 2), 4, '2026-12-31'],
    ['the last day of a month', at(2026, 9, 30, 12), 4, '2026-9-30'],
    // dayStart moved from 4 to 6 at 05:00: the same instant falls back into the previous date
    ['05:00 under dayStart 4', at(2026, 7, 6, 5), 4, '2026-7-6'],
    ['05:00 under dayStart 6', at(2026, 7, 6, 5), 6, '2026-7-5'],
    ['06:00 under dayStart 6', at(2026, 7, 6, 6), 6, '2026-7-6'],
  ];
  for (const [what, ms, dayStart, want] of cases) assert.equal(dayKeyAt(ms, dayStart), want, what);
});

test('keys parse back to dates and order by the date they name', () => {
  assert.equal(parseDay('2026-7-5').getDay(), 0);
  assert.ok(compareDays('2026-10-1', '2026-9-30') > 0, 'not as text');
  assert.equal(dayNumber('2026-3-30') - dayNumber('2026-3-28'), 2);
  for (const bad of ['', '_stats', '2026-2-31', '2026-13-1', 'x-y-z', '2026-1']) {
    assert.equal(isDayKey(bad), false, bad);
    assert.ok(Number.isNaN(dayNumber(bad)), bad);
  }
  assert.equal(isDayKey('2028-2-29'), true);
});

test('day numbers count as the calendar does, at its edges too', () => {
  const cases = [
    ['1970-1-1', 0], ['1969-12-31', -1], ['2000-3-1', 11017], ['2000-2-29', 11016], ['2024-2-29', 19782],
    ['1900-2-29', NaN], ['2100-2-29', NaN], ['2026-4-31', NaN], ['2026-0-1', NaN], ['2026-1-0', NaN],
    ['99-12-31', 10956], ['0-1-1', -25567], ['100-1-1', -683003], // years below 100 name 19xx, as a Date reads them
    ['275760-9-13', 1e8], ['275760-9-14', NaN], // the last day a Date holds
  ];
  for (const [key, n] of cases) assert.ok(Object.is(dayNumber(key), n), `${key}: ${dayNumber(key)}`);
});

test('days step by calendar date across daylight-saving changes', () => {
  // Spring: 29 March 2026 has 23 hours. At 04:30 on the 30th, a week back by 86,400,000 ms would
  // skip the 29th.
  assert.deepEqual(lastDays(7, at(2026, 3, 30, 4, 30), 4),
    ['2026-3-24', '2026-3-25', '2026-3-26', '2026-3-27', '2026-3-28', '2026-3-29', '2026-3-30']);
  // Autumn: 25 October 2026 has 25 hours. At 03:30 on the 26th (still the 25th's logical day), a
  // step of 86,400,000 ms would land on the 25th again.
  assert.deepEqual(daysBack(3, at(2026, 10, 26, 3, 30), 4), ['2026-10-25', '2026-10-24', '2026-10-23']);
  assert.deepEqual(daysBack(2, at(2026, 10, 27, 4, 30), 4), ['2026-10-27', '2026-10-26']);
  assert.equal(addDays('2026-3-30', -1), '2026-3-29');
  assert.equal(addDays('2026-10-25', 1), '2026-10-26');
  assert.equal(addDays('2026-12-31', 1), '2027-1-1');
  assert.equal(addDays('2028-3-1', -1), '2028-2-29');
});

test('setText writes only a change, in place, and skips an absent element', async () => {
  const { JSDOM } = await import('jsdom');
  const { setText } = await import('../dom.js');
  const { window } = new JSDOM('<p id="lone">old</p><p id="mixed">a<b>b</b></p>');
  const doc = window.document;
  const seen = [];
  new window.MutationObserver((list) => seen.push(...list.map((m) => m.type)))
    .observe(doc.body, { subtree: true, childList: true, characterData: true });
  const flush = () => new Promise((r) => setTimeout(r, 0));

  const lone = doc.getElementById('lone');
  const node = lone.firstChild;
  assert.equal(setText(lone, 'old'), lone);
  await flush();
  assert.deepEqual(seen, [], 'the same text is not written again');
  setText(lone, 'new');
  await flush();
  assert.equal(lone.firstChild, node, 'a lone text node is changed, not replaced');
  assert.deepEqual(seen.splice(0), ['characterData']);

  const mixed = doc.getElementById('mixed');
  setText(mixed, 'ab');
  await flush();
  assert.deepEqual(seen, [], 'text spread over several nodes, unchanged');
  setText(mixed, 7);
  assert.equal(mixed.innerHTML, '7');
  setText(mixed, null);
  assert.equal(mixed.textContent, '');

  globalThis.document = doc;
  try {
    assert.equal(setText('lone', 'by id').textContent, 'by id');
    assert.equal(setText('absent', 'x'), null);
  } finally {
    delete globalThis.document;
  }
  assert.equal(setText(null, 'x'), null);
});

test('clamp01 limits a fraction to 0..1, and what is not a number is 0', async () => {
  const { clamp01 } = await import('../values.js');
  const cases = [[0.25, 0.25], [0, 0], [1, 1], [-0.5, 0], [1.5, 1], [NaN, 0], [Infinity, 1], [-Infinity, 0], [undefined, 0]];
  for (const [x, want] of cases) assert.equal(clamp01(x), want, String(x));
});
