// The page's view table for a test: start from exactly the given views, and stand in for a name.
import { installViews, makeTable, table } from '../src/views.js';

export function useViews(...descriptors) {
  Object.assign(table, makeTable());
  installViews(table, descriptors);
}

// Replaces (or adds) what the frame calls under one name.
export function stubView(name, fn) {
  table.provided.set(name, { fn, view: 'test' });
}

export function stubClick(attr, fn) {
  table.clicks.set(attr, { fn, view: 'test' });
}
