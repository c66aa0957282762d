import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeCopyright, missingLicences, woff2Copyright } from '../copyright.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const MIT = readFileSync(join(root, 'LICENSE'), 'utf8');

// A tree with the project's LICENSE and the given npm packages: name -> { pkg, licence }.
function tree(packages) {
  const dir = mkdtempSync(join(tmpdir(), 'fern-copyright-'));
  writeFileSync(join(dir, 'LICENSE'), MIT);
  mkdirSync(join(dir, 'packaging'));
  copyFileSync(join(root, 'packaging', 'compiled-in.copyright'), join(dir, 'packaging', 'compiled-in.copyright'));
  for (const [name, { pkg, licence }] of Object.entries(packages)) {
    const at = join(dir, 'node_modules', name);
    mkdirSync(join(at, 'src'), { recursive: true });
    writeFileSync(join(at, 'package.json'), JSON.stringify({ name, version: '1.2.3', ...pkg }));
    writeFileSync(join(at, 'src', 'index.js'), 'export default 1;\n');
    if (licence) writeFileSync(join(at, 'LICENSE'), licence);
  }
  return dir;
}
const meta = (...names) => [{ inputs: Object.fromEntries(names.map((n) => [`node_modules/${n}/src/index.js`, {}])) }];
const mitOf = (who) => MIT.replace('2026 The Fernstroll developers', who);

test('a bundled module that cannot be named in the copyright file fails the build, naming it', () => {
  const cases = [
    ['no licence field', { pkg: {}, licence: mitOf('2020 A') }, /lonely names no licence/],
    ['MIT without its text', { pkg: { license: 'MIT' } }, /lonely \(MIT\) ships no licence text/],
    ['no holder anywhere', { pkg: { license: 'ISC' }, licence: 'Permission to use, copy...\n' }, /lonely names no copyright holder/],
  ];
  for (const [what, lonely, error] of cases) {
    const dir = tree({ lonely, fine: { pkg: { license: 'MIT' }, licence: mitOf('2014 B') } });
    assert.throws(() => makeCopyright({ root: dir, metafiles: meta('fine', 'lonely') }), error, what);
  }
});

test('each bundled module gets its paragraph, holders and licence text; an unbundled one does not', () => {
  const dir = tree({
    '@scope/same-mit': { pkg: { license: 'MIT' }, licence: mitOf('2014 Ann Author') },
    other: { pkg: { license: 'BSD-2-Clause', author: 'Bo' }, licence: 'Copyright (c) 2019 Bo\n\nRedistribution and use...\n' },
    'public-thing': { pkg: { license: 'CC0-1.0', author: 'Cy' } },
    unbundled: { pkg: { license: 'MIT' }, licence: mitOf('2000 Nobody') },
  });
  const text = makeCopyright({ root: dir, metafiles: meta('@scope/same-mit', 'other', 'public-thing') });
  assert.match(text, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/\n/);
  assert.match(text, /Files: \*\nCopyright: 2026 The Fernstroll developers\nLicense: MIT\n/);
  assert.match(text, /Files: node_modules\/@scope\/same-mit\/\*\nCopyright: 2014 Ann Author\nLicense: MIT\n/);
  assert.match(text, /Files: node_modules\/other\/\*\nCopyright: 2019 Bo\nLicense: BSD-2-Clause\n/);
  assert.match(text, /\nLicense: BSD-2-Clause\n Redistribution and use/);
  assert.match(text, /Files: node_modules\/public-thing\/\*\nCopyright: Cy\nLicense: CC0-1.0\n/);
  assert.doesNotMatch(text, /unbundled|Nobody/);
  // One standalone MIT text: the same words under another holder are not repeated.
  assert.equal(text.match(/^License: MIT\n /gm).length, 1);
  assert.deepEqual(missingLicences(text, Object.keys(meta('@scope/same-mit', 'other')[0].inputs)), []);
});

test('the check names a bundled module the file leaves out, or whose licence text is nowhere', () => {
  const dir = tree({ known: { pkg: { license: 'MIT' }, licence: mitOf('2014 K') } });
  const text = makeCopyright({ root: dir, metafiles: meta('known') });
  const inputs = ['node_modules/known/src/index.js', 'node_modules/@new/mod/index.js', 'pages/x.js'];
  assert.deepEqual(missingLicences(text, inputs), ['node_modules/@new/mod: no Files paragraph']);
  const textless = text.replace(/\nLicense: MIT\n [\s\S]*?(?=\n\n|\n?$)/, '');
  assert.deepEqual(missingLicences(textless, inputs.slice(0, 1)), ['node_modules/known: the text of MIT is nowhere']);
});

test('a font\'s holders are read from its own name table', () => {
  const font = readFileSync(join(root, 'node_modules/@fontsource-variable/fredoka/files/fredoka-latin-wght-normal.woff2'));
  assert.match(woff2Copyright(font), /^Copyright 20\d\d The Fredoka Project Authors/);
  assert.throws(() => woff2Copyright(Buffer.from('not a font at all, really')), /not a WOFF2 font/);
});
