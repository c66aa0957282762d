// Checks on values read from the documents: anything stored may have been hand-edited.
export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// A stored count: a finite number, else 0.
export const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

// A fraction limited to 0..1 for drawing and scoring; anything that is not a number (NaN) is 0.
export const clamp01 = (x) => (x > 1 ? 1 : x > 0 ? x : 0);
