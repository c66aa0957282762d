// Every view of the dashboard, one line each. The frame builds its orders from this list.
import { breaksView } from './breaks.js';
import { ctxMenuView } from './ctx-providers.js';
import { frameView } from './frame.js';
import { graphsView } from './graphs.js';
import { habitsView } from './habits.js';
import { insightsView } from './insights.js';
import { logsView } from './logs.js';
import { notesView } from './notes.js';
import { overviewView } from './overview.js';
import { settingsView } from './settings-tab.js';
import { updatesView } from './updates.js';
import { whatsnewView } from './whatsnew.js';

export const VIEWS = [
  frameView, settingsView, updatesView, habitsView, breaksView, graphsView, overviewView, insightsView, logsView,
  notesView, ctxMenuView, whatsnewView,
];
