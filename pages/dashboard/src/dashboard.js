// The dashboard page: the view table is built from the view list, each view's panel is put in place,
// then the page starts.
import { boot } from './boot.js';
import { VIEWS } from './view-list.js';
import { installViews, mountPanels, table } from './views.js';

installViews(table, VIEWS);
mountPanels();
boot();
