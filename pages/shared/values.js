// Checks on values read from the documents: anything stored may have been hand-edited.
export const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// A stored count: a finite number, else 0.
export const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export const hasOwn = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
