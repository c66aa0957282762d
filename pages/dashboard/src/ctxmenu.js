// The page's own right-click menu: one host element `ctxMenu`, lists of entries built as markup, one
// delegated listener per concern. Which entries a right-click offers is decided by the providers
// (ctx-providers.js); the Insights and Graphs label links open the same menu directly.
import { $ } from '../../shared/dom.js';
import { esc } from '../../shared/esc.js';
import { insTipHide, PAGE_ZOOM, pageBox, pointerPoint } from './tooltip.js';

const MENU_W = 200;
const MENU_H = 40;
const SUB_W = 170;
const EDGE_FAR = 8; // from the right and bottom edges
const EDGE_NEAR = 6; // from the left and top edges
const SUB_GAP = 10;
const SUB_TOP = -6;

let ctxOpen = false;
let wired = false;
let entries = []; // the open menu's entries, indexed by data-ci

export const isCtxOpen = () => ctxOpen;

// The window in the page's own (unzoomed) pixels, the units of element boxes and style positions.
export function viewportSize(win = window, zoom = PAGE_ZOOM) {
  return { w: win.innerWidth / zoom, h: win.innerHeight / zoom };
}

// Where a menu of size w x h goes for a pointer at x, y: pushed back inside the window.
export function placeMenu(x, y, w, h, view) {
  return {
    left: Math.max(EDGE_NEAR, Math.min(x, view.w - (w || MENU_W) - EDGE_FAR)),
    top: Math.max(EDGE_NEAR, Math.min(y, view.h - (h || MENU_H) - EDGE_FAR)),
  };
}

// A submenu opens to the left of its entry when it would not fit on the right.
export const subOpensLeft = (entryRight, subWidth, viewWidth) => entryRight + (subWidth || SUB_W) + SUB_GAP > viewWidth;

// Its top, relative to its entry: 6 px above the entry's top, lifted as far as needed to end 8 px
// above the window's bottom (an entry low in a menu at the bottom edge), never above the window.
export function subTop(entryTop, subHeight, viewHeight) {
  const lift = entryTop + SUB_TOP + subHeight - (viewHeight - EDGE_FAR);
  return Math.max(EDGE_NEAR - entryTop, SUB_TOP - Math.max(0, lift));
}

// Markup of one list; entries with a submenu are noted in `subs` and filled in by fill(), since a
// button inside a button cannot come from markup (the parser closes the outer one).
function listHTML(items, subs) {
  let html = '';
  for (const it of items) {
    if (!it) continue;
    if (it.sep) {
      html += '<div class="mt-ctx-sep"></div>';
    } else if (it.header !== undefined) {
      html += `<div class="mt-ctx-h">${esc(it.header)}</div>`;
    } else {
      const sub = Array.isArray(it.submenu) && it.submenu.some(Boolean) ? it.submenu : null;
      const cls = ['mt-ctx-i', it.checked && 'on', it.danger && 'danger', sub && 'has-sub'].filter(Boolean).join(' ');
      const ci = entries.push(it) - 1;
      if (sub) subs.push([ci, sub]);
      html += `<button class="${cls}" data-ci="${ci}"${it.disabled ? ' disabled' : ''}>`
        + (it.icon ? `<span class="mt-ctx-ico">${esc(it.icon)}</span>` : '')
        + `<span class="mt-ctx-lb">${esc(it.label)}</span></button>`;
    }
  }
  return html;
}

function fill(container, items) {
  const subs = [];
  container.innerHTML = listHTML(items, subs);
  for (const [ci, sub] of subs) {
    const box = document.createElement('div');
    box.className = 'mt-ctx mt-ctx-sub';
    box.hidden = true;
    fill(box, sub);
    container.querySelector(`:scope > [data-ci="${ci}"]`).append(box);
  }
}

export function closeCtxMenu() {
  const menu = $('ctxMenu');
  if (menu) {
    menu.hidden = true;
    menu.innerHTML = '';
  }
  entries = [];
  ctxOpen = false;
}

// x, y in the page's own pixels (pointerPoint of the event, or an element's box).
export function openCtxMenu(x, y, items) {
  const menu = $('ctxMenu');
  if (!menu || !Array.isArray(items) || !items.some(Boolean)) return;
  insTipHide();
  entries = [];
  fill(menu, items);
  menu.hidden = false;
  ctxOpen = true;
  const { left, top } = placeMenu(x, y, menu.offsetWidth, menu.offsetHeight, viewportSize());
  menu.style.left = `${left}px`;
  menu.style.top = `${top}px`;
}

function showSub(btn) {
  const sub = btn.querySelector(':scope > .mt-ctx-sub');
  if (!sub) return;
  for (const other of btn.parentElement.querySelectorAll(':scope > .mt-ctx-i > .mt-ctx-sub')) {
    if (other !== sub) other.hidden = true;
  }
  sub.hidden = false;
  const box = pageBox(btn);
  const view = viewportSize();
  sub.style.top = `${subTop(box.top, sub.offsetHeight, view.h)}px`;
  const left = subOpensLeft(box.right, sub.offsetWidth, view.w);
  sub.style.left = left ? 'auto' : '100%';
  sub.style.right = left ? '100%' : 'auto';
}

function hideSub(btn) {
  const sub = btn.querySelector(':scope > .mt-ctx-sub');
  if (sub) sub.hidden = true;
}

function onMenuClick(ev) {
  const btn = ev.target.closest?.('.mt-ctx-i');
  ev.stopPropagation(); // the document's closer must not see clicks inside the menu
  if (!btn) return;
  const item = entries[Number(btn.dataset.ci)];
  if (btn.classList.contains('has-sub')) {
    const sub = btn.querySelector(':scope > .mt-ctx-sub');
    if (sub?.hidden) showSub(btn);
    else hideSub(btn);
    return;
  }
  if (!item || item.disabled || typeof item.onClick !== 'function') return;
  closeCtxMenu();
  item.onClick();
}

function onMenuOver(ev) {
  const btn = ev.target.closest?.('.mt-ctx-i.has-sub');
  if (btn && !btn.contains(ev.relatedTarget)) showSub(btn);
}

function onMenuOut(ev) {
  const btn = ev.target.closest?.('.mt-ctx-i.has-sub');
  if (btn && !btn.contains(ev.relatedTarget)) hideSub(btn);
}

const TEXT_FIELD = 'input, textarea, [contenteditable="true"]';

function onContextMenu(ev, itemsFor) {
  const target = ev.target;
  if (typeof target?.closest !== 'function') return;
  if (target.closest(TEXT_FIELD)) return; // the web view's own cut / copy / paste menu
  ev.preventDefault();
  if (target.closest('#ctxMenu')) return;
  const p = pointerPoint(ev);
  openCtxMenu(p.x, p.y, itemsFor(target));
}

// itemsFor: the entries for a right-clicked element (the providers' ctxItemsFor).
export function wireCtxMenu(itemsFor) {
  if (wired) return;
  wired = true;
  const menu = $('ctxMenu');
  menu?.addEventListener('click', onMenuClick);
  menu?.addEventListener('mouseover', onMenuOver);
  menu?.addEventListener('mouseout', onMenuOut);
  document.addEventListener('contextmenu', (ev) => onContextMenu(ev, itemsFor));
  document.addEventListener('click', (ev) => {
    if (ctxOpen && !$('ctxMenu')?.contains(ev.target)) closeCtxMenu();
  });
  document.addEventListener('keydown', (ev) => {
    if (ev.key === 'Escape' && ctxOpen) closeCtxMenu();
  });
  const closeIfOpen = () => { if (ctxOpen) closeCtxMenu(); };
  window.addEventListener('scroll', closeIfOpen, true);
  window.addEventListener('resize', closeIfOpen);
  window.addEventListener('blur', closeIfOpen);
}

const FAIL_MS = 4000;
let failT = null;

// A short notice at the bottom of the window, for an action whose effect did not happen.
export function showMenuFailure(text) {
  let el = $('ctxFail');
  if (!el) {
    el = document.createElement('div');
    el.id = 'ctxFail';
    el.className = 'mt-ctx-fail';
    el.setAttribute('role', 'alert');
    ($('mt') ?? document.body).append(el);
  }
  el.textContent = text;
  el.hidden = false;
  clearTimeout(failT);
  failT = setTimeout(() => { el.hidden = true; }, FAIL_MS);
}

// For tests: a page that has just loaded.
export function resetCtxMenu() {
  wired = false;
  entries = [];
  ctxOpen = false;
}

// Best effort, never reported: the asynchronous clipboard when the web view offers it, else the
// document's copy command on a hidden text area.
export function copyText(text) {
  const value = text === null || text === undefined ? '' : String(text);
  try {
    const clip = window.navigator.clipboard;
    if (clip?.writeText) {
      // A refusal that comes later still gets the copy command.
      clip.writeText(value).catch(() => copyByCommand(value));
      return;
    }
  } catch {
    // fall through to the copy command
  }
  copyByCommand(value);
}

function copyByCommand(value) {
  try {
    const area = document.createElement('textarea');
    area.value = value;
    area.setAttribute('readonly', '');
    area.style.cssText = 'position:fixed;left:0;top:0;opacity:0;pointer-events:none';
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  } catch {
    // nothing to report
  }
}
