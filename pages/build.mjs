// Bundles the page sources into the files the page table serves, and writes the resource list that
// glib-compile-resources compiles into the executable.
//   node pages/build.mjs <out-dir>
import { build } from 'esbuild';
import { copyFile, mkdir, writeFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeCopyright } from './copyright.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const out = resolve(process.argv[2] ?? join(root, 'build', 'pages'));

// Served path -> source. Scripts are bundled; everything else is copied as it is.
const scripts = {
  'bridge.js': 'pill/src/bridge.js',
  'renderer.js': 'pill/src/renderer.js',
  'dashboard.js': 'dashboard/src/dashboard.js',
};
const copies = {
  'index.html': 'pill/index.html',
  'styles.css': 'pill/styles.css',
  'fonts.css': 'fonts/fonts.css',
  'dashboard.html': 'dashboard/dashboard.html',
};
// Style sheets gathered from their @imports into the one file the page loads.
const sheets = {
  'dashboard.css': 'dashboard/dashboard.css',
};
const fonts = {
  'fonts/fredoka.woff2': '@fontsource-variable/fredoka/files/fredoka-latin-wght-normal.woff2',
  'fonts/nunito.woff2': '@fontsource-variable/nunito/files/nunito-latin-wght-normal.woff2',
  'fonts/manrope.woff2': '@fontsource-variable/manrope/files/manrope-latin-wght-normal.woff2',
};

await mkdir(join(out, 'fonts'), { recursive: true });
const built = await Promise.all([
  ...Object.entries(scripts).map(([name, src]) =>
    build({
      entryPoints: [join(here, src)],
      outfile: join(out, name),
      bundle: true,
      format: 'iife', // one closed scope per script
      target: 'es2022',
      minify: true,
      legalComments: 'none', // the copyright file below carries every bundled module's licence
      metafile: true,
      logLevel: 'warning',
    })),
  ...Object.entries(sheets).map(([name, src]) =>
    build({
      entryPoints: [join(here, src)],
      outfile: join(out, name),
      bundle: true,
      external: ['fonts/*'], // served beside the sheet
      metafile: true,
      logLevel: 'warning',
    })),
  ...Object.entries(copies).map(([name, src]) => copyFile(join(here, src), join(out, name))),
  ...Object.entries(fonts).map(([name, src]) =>
    copyFile(join(root, 'node_modules', src), join(out, name))),
]);

// The package's copyright file, from what the bundles hold and the fonts copied beside them. The
// inputs are written too, so the package's check can hold the file against them.
const metafiles = built.map((r) => r?.metafile).filter(Boolean);
const extraInputs = Object.values(fonts).map((src) => `node_modules/${src}`);
await writeFile(join(out, 'copyright'), makeCopyright({ root, metafiles, extraInputs }));
const inputs = [...new Set([...metafiles.flatMap((m) => Object.keys(m.inputs)), ...extraInputs])].sort();
await writeFile(join(out, 'bundled-inputs.json'), `${JSON.stringify(inputs, null, 1)}\n`);

const files = [...Object.keys(scripts), ...Object.keys(sheets), ...Object.keys(copies), ...Object.keys(fonts)].sort();
const xml = [
  '<?xml version="1.0" encoding="UTF-8"?>',
  '<gresources>',
  '  <gresource prefix="/com/fernstroll/app/pages">',
  ...files.map((f) => `    <file compressed="true">${f}</file>`),
  '  </gresource>',
  '</gresources>',
  '',
].join('\n');
await writeFile(join(out, 'pages.gresource.xml'), xml);
