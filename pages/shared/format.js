// Small text formats both pages use.

// Two digits at least: 7 -> "07".
export const pad2 = (n) => String(n).padStart(2, '0');
