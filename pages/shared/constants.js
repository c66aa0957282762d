// Rules both pages count by.

// Idle seconds below which the user is at the machine.
export const ACTIVE_GRACE = 20;

// The one test of "is the user at the machine this second"; the poll's counted second and the
// sit timer each add their own condition to it.
export const atMachine = (idle) => idle < ACTIVE_GRACE;

// Away this long (seconds) is a break when the setting is missing or unusable.
export const DEFAULT_BREAK_SEC = 120;

// The break log keeps the newest entries.
export const MAX_BREAK_LOG = 300;
