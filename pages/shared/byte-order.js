// The native side writes every file with its object keys in ascending byte order of their UTF-8
// text, and writes a saved document as the page sent it only when it already is in that order
// (else it parses and rewrites the whole document). A page's copy would gain keys at its end (a new
// day, a new application): the pill puts each new key in its place as it adds it (putInOrder); the
// notes are put back in order before they are sent (inByteOrder).

// Byte order of UTF-8 is code-point order. UTF-16 code units agree with it except that a surrogate
// (U+D800 to U+DFFF, half of a character above U+FFFF) must sort after U+E000 to U+FFFF.
const lift = (c) => (c >= 0xd800 && c <= 0xdfff ? c + 0x2000 : c >= 0xe000 ? c - 0x800 : c);

export function byteCompare(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const x = a.charCodeAt(i);
    const y = b.charCodeAt(i);
    if (x !== y) return x < 0xd800 && y < 0xd800 ? x - y : lift(x) - lift(y);
  }
  return a.length - b.length;
}

// `value` itself when every object in it lists its keys in byte order, else a copy in which the
// objects that did not are rebuilt in order (the others are shared). Keys that look like array
// indices always come first in a JavaScript object, whatever order they are put in; the native
// side puts those right.
export function inByteOrder(value) {
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) {
    let out = null;
    for (let i = 0; i < value.length; i++) {
      const x = value[i];
      if (x === null || typeof x !== 'object') continue;
      const v = inByteOrder(x);
      if (v !== x) (out ??= value.slice())[i] = v;
    }
    return out ?? value;
  }
  if (typeof value.toJSON === 'function') return value;
  const keys = Object.keys(value);
  let sorted = true;
  for (let i = 1; i < keys.length; i++) {
    // `<` is code-unit order, which agrees with byte order but for characters above U+FFFF.
    const a = keys[i - 1];
    const b = keys[i];
    if (a < b ? hasHigh(a) && hasHigh(b) && byteCompare(a, b) >= 0 : byteCompare(a, b) >= 0) {
      sorted = false;
      break;
    }
  }
  let values = null;
  for (let i = 0; i < keys.length; i++) {
    const x = value[keys[i]];
    if (x === null || typeof x !== 'object') continue;
    const v = inByteOrder(x);
    if (v !== x) (values ??= new Map()).set(keys[i], v);
  }
  if (sorted && !values) return value;
  if (!sorted) keys.sort(byteCompare);
  const out = {};
  for (const k of keys) out[k] = values?.has(k) ? values.get(k) : value[k];
  return out;
}

const HIGH = /[\ud800-\uffff]/;
const hasHigh = (s) => HIGH.test(s);

// Sets `object[key]`; a key the object does not have yet goes in at its place in byte order rather
// than at the end, so a document loaded in order stays in order as it grows and can be sent as it
// is, without a pass over it before every save. Keys that look like array indices are the
// engine's own order whatever is done (see inByteOrder). Answers the value.
export function putInOrder(object, key, value) {
  if (!Object.hasOwn(object, key)) {
    const keys = Object.keys(object);
    let at = keys.length;
    while (at > 0 && byteCompare(keys[at - 1], key) > 0) at--;
    // The keys after it are taken out and put back behind it; usually there are none.
    const after = keys.slice(at).map((k) => [k, object[k]]);
    for (const [k] of after) delete object[k];
    object[key] = value;
    for (const [k, v] of after) object[k] = v;
    return value;
  }
  object[key] = value;
  return value;
}
