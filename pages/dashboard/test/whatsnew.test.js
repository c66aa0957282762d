import test from 'node:test';
import assert from 'node:assert/strict';
import { createFakeShell, settle } from '../../testkit/fake-shell.js';
import { loadPage } from '../testkit/page.js';
import { useViews } from '../testkit/views.js';
import { mountPanels } from '../src/views.js';
import { RELEASES, releasesHTML, renderReleases, resetReleases, whatsnewView } from '../src/whatsnew.js';

function page(version) {
  loadPage();
  useViews(whatsnewView);
  mountPanels(document);
  resetReleases();
  const shell = createFakeShell();
  let answer;
  shell.getVersion = () => new Promise((r) => { answer = r; });
  globalThis.fernShell = shell;
  renderReleases();
  return async () => {
    answer(version);
    await settle();
  };
}

const badges = () => [...document.querySelectorAll('.rel-item')]
  .map((item) => [item.querySelector('.rel-ver').textContent, item.querySelector('.rel-badge')?.textContent])
  .filter(([, b]) => b);

test('badges follow the running version as the shell reports it', async () => {
  const cases = [
    ['the newest release running', '1.0.18', [['v1.0.18', 'Latest']]],
    ['an older release running', '1.0.15', [['v1.0.18', 'Latest'], ['v1.0.15', 'Installed']]],
    ['a version the list does not hold', '2.3.4', [['v1.0.18', 'Latest']]],
  ];
  for (const [what, version, want] of cases) {
    const answer = page(version);
    // Until the shell answers, the brand label's placeholder ("v1.0.14") is not taken for the version.
    assert.equal(document.getElementById('brandVer').textContent, 'v1.0.14');
    assert.deepEqual(badges(), [['v1.0.18', 'Latest']], `${what}: before the answer`);
    await answer();
    assert.deepEqual(badges(), want, what);
  }
});

test('only the featured release labels its notes by kind', async () => {
  await page('1.0.15')();
  const items = [...document.querySelectorAll('.rel-item')];
  assert.equal(items.length, RELEASES.length);
  assert.ok(items[0].classList.contains('feat'));
  assert.deepEqual([...items[0].querySelectorAll('.rel-k')].map((k) => [k.textContent, k.style.color]),
    [['New', 'rgb(55, 220, 160)'], ['Fixed', 'rgb(224, 165, 58)']]);
  const installed = items.find((i) => i.querySelector('.rel-badge.cur'));
  assert.equal(installed.querySelectorAll('.rel-k').length, 0);
  assert.ok([...installed.querySelectorAll('.rel-note')].every((n) => n.classList.contains('plain')));
  assert.equal(items[0].querySelector('.rel-date').textContent, 'Oct 11, 2026');
  // No headline: the notes follow the head line directly.
  const v111 = items.find((i) => i.querySelector('.rel-ver').textContent === 'v1.0.11');
  assert.equal(v111.querySelector('.rel-head').nextElementSibling.className, 'rel-note plain');
});

test('an unknown kind reads as Changed; texts are escaped', () => {
  loadPage();
  const list = document.createElement('div');
  list.innerHTML = releasesHTML([
    { v: '9.0.0', date: '2027-1-2', sum: '<i>big</i>', items: [['odd', '<b>lead</b>', 'a & b'], ['new', 'x']] },
  ], null);
  const k = list.querySelector('.rel-k');
  assert.deepEqual([k.textContent, k.style.color], ['Changed', 'rgb(154, 160, 171)']);
  assert.equal(list.querySelector('.rel-t b').textContent, '<b>lead</b>');
  assert.equal(list.querySelector('.rel-d').textContent, 'a & b');
  assert.equal(list.querySelector('.rel-sum').textContent, '<i>big</i>');
  assert.equal(list.querySelectorAll('.rel-d').length, 1);
});
