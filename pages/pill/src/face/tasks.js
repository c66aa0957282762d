// The pill's small to-do list: the entries kept in the settings key `tasks` and their rows.
import { esc } from '../../../shared/esc.js';

export const TASK_MAX = 80;

const B36 = '0123456789abcdefghijklmnopqrstuvwxyz';

// Creation time in base 36, then four random base-36 characters.
export function newTaskId(now = Date.now(), random = Math.random) {
  let tail = '';
  for (let i = 0; i < 4; i++) tail += B36[Math.floor(random() * 36) % 36];
  return now.toString(36) + tail;
}

// Entries without an id or a string text cannot be shown or addressed, so they are dropped.
export function keepValidTasks(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((t) => t && typeof t === 'object'
    && t.id !== undefined && t.id !== null && t.id !== '' && typeof t.text === 'string');
}

// The trimmed task, or null when nothing is left to add.
export function makeTask(text, id) {
  const clean = String(text ?? '').trim().slice(0, TASK_MAX);
  return clean ? { id, text: clean, done: false } : null;
}

// Rows carry the id as text, so a lookup compares texts.
export function toggleTask(tasks, id) {
  const task = tasks.find((t) => String(t.id) === id);
  if (!task) return false;
  task.done = !task.done;
  return true;
}

export function removeTasks(tasks, id) {
  return tasks.filter((t) => String(t.id) !== id);
}

export function taskRowsHtml(tasks) {
  return tasks.map((t) => {
    const id = esc(t.id);
    return `<div class="tk${t.done ? ' done' : ''}" data-act="tasktog" data-id="${id}">`
      + '<span class="tk-box">✓</span>'
      + `<span class="tk-tx">${esc(t.text)}</span>`
      + `<button class="tk-del" type="button" title="Remove" data-act="taskdel" data-id="${id}">×</button>`
      + '</div>';
  }).join('');
}
