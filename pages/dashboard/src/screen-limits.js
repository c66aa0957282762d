// How much screen time in a day is too much. Three views judge it and their rules differ on
// purpose: Habits counts the days under a fixed healthy limit, Graphs draws the user's own daily
// limit (the goalMax setting), and Logs names each day light, steady or heavy.
import { dashDefault } from '../../shared/config-keys.js';

// Habits: a day under this is a healthy one.
export const HABITS_LIMIT_SEC = 6 * 3600;

// Graphs: the limit line, in minutes, when the goalMax setting is missing or unusable.
export const GRAPHS_DEFAULT_LIMIT_MIN = dashDefault('goalMax');

// Logs: a day under the first is light, under the second steady, and heavy from there on.
export const LOGS_LIGHT_HOURS = 3;
export const LOGS_STEADY_HOURS = 6;
