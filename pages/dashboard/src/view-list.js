// Every view of the dashboard, one line each. The frame builds its orders from this list.
import { frameView } from './frame.js';
import { logsView } from './logs.js';
import { settingsView } from './settings.js';
import { updatesView } from './updates.js';
import { whatsnewView } from './whatsnew.js';

export const VIEWS = [frameView, settingsView, updatesView, logsView, whatsnewView];
