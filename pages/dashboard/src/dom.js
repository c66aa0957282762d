// Element lookup by id, for the page's own markup.
export const $ = (id) => document.getElementById(id);
