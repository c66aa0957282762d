// The package's copyright file (Debian's machine-readable format), made from what the bundles and
// the page table actually hold: every npm package an input came from gets its own paragraph, with
// its licence text, so a module added later is named without anyone remembering to.
import { readFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { brotliDecompressSync } from 'node:zlib';

const FORMAT = 'https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/';
// Licences that do not ask for their text to go along with the work.
const NO_NOTICE = new Set(['CC0-1.0', '0BSD', 'MIT-0', 'Unlicense']);

// The npm package an input path lies in ("node_modules/@scope/name/..." or "node_modules/name/..."),
// or null for the project's own files.
export function packageOf(path) {
  const parts = path.split('/');
  const at = parts.lastIndexOf('node_modules');
  if (at < 0 || at + 1 >= parts.length) return null;
  const width = parts[at + 1].startsWith('@') ? 2 : 1;
  return parts.slice(0, at + 1 + width).join('/');
}

// Every package the metafiles' inputs came from, with the inputs it gave.
export function bundledPackages(metafiles, extraInputs = []) {
  const found = new Map();
  const inputs = [...metafiles.flatMap((m) => Object.keys(m.inputs ?? {})), ...extraInputs];
  for (const input of inputs) {
    const dir = packageOf(input);
    if (!dir) continue;
    if (!found.has(dir)) found.set(dir, new Set());
    found.get(dir).add(input);
  }
  return found;
}

function licenceName(pkg) {
  const l = pkg.license ?? pkg.licenses;
  if (typeof l === 'string') return l;
  if (l && typeof l.type === 'string') return l.type;
  if (Array.isArray(l) && l.length && typeof l[0].type === 'string') return l.map((x) => x.type).join(' or ');
  return null;
}

function licenceFile(dir) {
  const name = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.(md|txt))?$/i.test(f));
  return name ? readFileSync(join(dir, name), 'utf8') : null;
}

const COPYRIGHT_LINE = /^\s*(copyright\b|\(c\)|©)/i;

// "Copyright (c) 2014 Someone" -> "2014 Someone", as the Copyright field writes it.
function holder(line) {
  return line.trim().replace(/^copyright\s*/i, '').replace(/^(\(c\)|©)\s*/i, '').trim();
}

// The copyright notice in a font's name table (name id 0), read from the WOFF2 file itself.
export function woff2Copyright(bytes) {
  if (bytes.toString('latin1', 0, 4) !== 'wOF2') throw new Error('not a WOFF2 font');
  const numTables = bytes.readUInt16BE(12);
  const compressedLength = bytes.readUInt32BE(20);
  const KNOWN = ['cmap', 'head', 'hhea', 'hmtx', 'maxp', 'name', 'OS/2', 'post', 'cvt ', 'fpgm', 'glyf',
    'loca', 'prep', 'CFF ', 'VORG', 'EBDT', 'EBLC', 'gasp', 'hdmx', 'kern', 'LTSH', 'PCLT', 'VDMX',
    'vhea', 'vmtx', 'BASE', 'GDEF', 'GPOS', 'GSUB', 'EBSC', 'JSTF', 'MATH', 'CBDT', 'CBLC', 'COLR',
    'CPAL', 'SVG ', 'sbix', 'acnt', 'avar', 'bdat', 'bloc', 'bsln', 'cvar', 'fdsc', 'feat', 'fmtx',
    'fvar', 'gvar', 'hsty', 'just', 'lcar', 'mort', 'morx', 'opbd', 'prop', 'trak', 'Zapf', 'Silf',
    'Glat', 'Gloc', 'Feat', 'Sill'];
  let at = 48;
  const base128 = () => {
    let v = 0;
    for (let i = 0; i < 5; i += 1) {
      const b = bytes[at++];
      v = v * 128 + (b & 0x7f);
      if (!(b & 0x80)) return v;
    }
    throw new Error('bad UIntBase128');
  };
  let offset = 0;
  let name = null;
  for (let i = 0; i < numTables; i += 1) {
    const flags = bytes[at++];
    let tag = KNOWN[flags & 0x3f];
    if ((flags & 0x3f) === 63) { tag = bytes.toString('latin1', at, at + 4); at += 4; }
    const transform = flags >> 6;
    const length = base128();
    const transformed = (tag === 'glyf' || tag === 'loca') ? transform === 0 : transform !== 0;
    const stored = transformed ? base128() : length;
    if (tag === 'name') name = { offset, length };
    offset += stored;
  }
  if (!name) throw new Error('the font has no name table');
  const tables = brotliDecompressSync(bytes.subarray(at, at + compressedLength));
  const t = tables.subarray(name.offset, name.offset + name.length);
  const count = t.readUInt16BE(2);
  const strings = t.readUInt16BE(4);
  for (let i = 0; i < count; i += 1) {
    const r = 6 + i * 12;
    const [platform, , , nameId, len, off] = [0, 2, 4, 6, 8, 10].map((o) => t.readUInt16BE(r + o));
    if (nameId !== 0 || platform !== 3) continue;
    const raw = t.subarray(strings + off, strings + off + len);
    return Buffer.from(raw).swap16().toString('utf16le');
  }
  throw new Error('the font names no copyright');
}

// What one npm package contributes: its name, version, licence, holders and licence text. Throws,
// naming the package, when something a copyright file needs is missing.
export function describePackage(root, dir, inputs) {
  const pkg = JSON.parse(readFileSync(join(root, dir, 'package.json'), 'utf8'));
  const who = `${pkg.name ?? dir}`;
  const licence = licenceName(pkg);
  if (!licence) throw new Error(`bundled module ${who} names no licence in its package.json`);
  const text = licenceFile(join(root, dir));
  if (!text && !NO_NOTICE.has(licence)) throw new Error(`bundled module ${who} (${licence}) ships no licence text`);
  const fonts = [...inputs].filter((p) => p.endsWith('.woff2'));
  let holders = fonts.map((f) => woff2Copyright(readFileSync(join(root, f))))
    .flatMap((c) => c.split(/\s*\n\s*/)).map(holder);
  if (!holders.length && text) holders = text.split('\n').filter((l) => COPYRIGHT_LINE.test(l)).map(holder);
  if (!holders.length && pkg.author) holders = [typeof pkg.author === 'string' ? pkg.author : pkg.author.name];
  if (!holders.length) throw new Error(`bundled module ${who} names no copyright holder`);
  // The licence's own words without its copyright lines, which the Copyright field carries.
  const body = text ? text.split('\n').filter((l) => !COPYRIGHT_LINE.test(l)).join('\n').trim() : '';
  return {
    name: who, version: pkg.version, licence, holders: [...new Set(holders)], body,
    files: fonts.length ? fonts : [`${dir}/*`],
  };
}

// Whether two licence texts say the same, however they are wrapped or titled.
const words = (text) => text.replace(/\s+/g, ' ').replace(/^MIT License /, '').trim();
const same = (a, b) => words(a) === words(b);

// A field's continuation lines: each indented by one space, an empty line written " .".
function continued(text) {
  return text.replace(/\r/g, '').replace(/\t/g, '    ').split('\n')
    .map((l) => (l.trim() ? ` ${l.trimEnd()}` : ' .')).join('\n');
}

// The copyright file. `projectLicence` is the root LICENSE's text; `packages` what describePackage
// answered for each bundled package.
export function copyrightFile({ projectLicence, packages, compiledIn = [] }) {
  const projectHolders = projectLicence.split('\n').filter((l) => COPYRIGHT_LINE.test(l)).map(holder);
  const projectBody = projectLicence.split('\n').filter((l) => !COPYRIGHT_LINE.test(l)).join('\n').trim()
    .replace(/^MIT License\s*/, '');
  const paras = [[
    `Format: ${FORMAT}`,
    'Upstream-Name: Fernstroll',
    'Comment: The pages, their scripts and fonts are compiled into /usr/bin/fernstroll; the',
    ' paragraphs after the first name every third-party work they contain.',
  ].join('\n'), [
    'Files: *',
    `Copyright: ${projectHolders.join('\n ')}`,
    'License: MIT',
  ].join('\n')];
  // One standalone text per licence name; a package whose text differs gets it in its own paragraph.
  const texts = new Map([['MIT', projectBody]]);
  const sorted = [...packages].sort((a, b) => a.name.localeCompare(b.name));
  for (const p of sorted) {
    const lines = [
      `Files: ${p.files.join('\n ')}`,
      `Copyright: ${p.holders.join('\n ')}`,
    ];
    if (!p.body || (texts.has(p.licence) && same(texts.get(p.licence), p.body))) {
      lines.push(`License: ${p.licence}`);
    } else if (!texts.has(p.licence)) {
      texts.set(p.licence, p.body);
      lines.push(`License: ${p.licence}`);
    } else {
      lines.push(`License: ${p.licence}`, continued(p.body));
    }
    lines.push(`Comment: ${p.name} ${p.version}, from npm, compiled into the program`);
    paras.push(lines.join('\n'));
  }
  paras.push(...compiledIn.map((p) => p.trim()));
  for (const [name, body] of texts) paras.push(`License: ${name}\n${continued(body)}`);
  return `${paras.join('\n\n')}\n`;
}

// The copyright file for the bundles whose metafiles are given and the copied inputs besides, with
// the C++ header-only libraries' paragraphs (packaging/compiled-in.copyright) after them.
export function makeCopyright({ root, metafiles, extraInputs }) {
  const packages = [...bundledPackages(metafiles, extraInputs)]
    .map(([dir, inputs]) => describePackage(root, dir, inputs));
  const licencePath = join(root, 'LICENSE');
  if (!existsSync(licencePath)) throw new Error('the project has no LICENSE');
  const compiledIn = readFileSync(join(root, 'packaging', 'compiled-in.copyright'), 'utf8')
    .split(/\n\s*\n/).filter((p) => p.trim());
  return copyrightFile({ projectLicence: readFileSync(licencePath, 'utf8'), packages, compiledIn });
}

// The bundled packages a copyright file leaves out: those whose inputs no Files paragraph with a
// licence covers, and licences named without their text anywhere in the file.
export function missingLicences(copyright, inputs) {
  const paras = copyright.split(/\n\s*\n/).map((p) => {
    const fields = {};
    let last = null;
    for (const line of p.split('\n')) {
      if (/^\s/.test(line) && last) fields[last] += `\n${line.trim()}`;
      else {
        const m = /^([A-Za-z-]+):\s*(.*)$/.exec(line);
        if (m) { last = m[1]; fields[last] = m[2]; }
      }
    }
    return fields;
  });
  const standalone = new Set(paras.filter((f) => f.License && !f.Files).map((f) => f.License.split('\n')[0]));
  const covered = paras.filter((f) => f.Files && f.License && f.Copyright);
  const missing = [];
  for (const [dir, files] of bundledPackages([], inputs)) {
    const match = covered.find((f) => f.Files.split(/\s+/).some((pattern) =>
      pattern === `${dir}/*` || files.has(pattern)));
    if (!match) { missing.push(`${dir}: no Files paragraph`); continue; }
    const name = match.License.split('\n')[0];
    if (!match.License.includes('\n') && !standalone.has(name) && !NO_NOTICE.has(name)) {
      missing.push(`${dir}: the text of ${name} is nowhere`);
    }
  }
  return missing;
}
