// The update controls: "Check now" in Settings and the sidebar's "Update ready" card.
import { $ } from '../../shared/dom.js';
import { invoke } from './shell.js';
import { callView } from './views.js';

// A copy a system package installed is updated by its package manager: the rows that check and
// the sidebar card that installs give way to one row saying so.
export function showUpdateMode(mode) {
  if (mode !== 'package manager') return;
  for (const id of ['upAutoRow', 'upIntRow', 'upNowRow', 'dashUp']) {
    const row = $(id);
    if (row) row.hidden = true;
  }
  const note = $('upSysRow');
  if (note) note.hidden = false;
}

export function showDashUpdate(version) {
  const card = $('dashUp');
  if (!card || $('upSysRow')?.hidden === false) return;
  card.hidden = false;
  $('dashUpV').textContent = typeof version === 'string' && version
    ? `Version ${version} is downloaded` : 'A new version is downloaded';
}

export async function checkNow() {
  const btn = $('upNowBtn');
  const status = $('upNowStatus');
  btn.disabled = true;
  btn.textContent = 'Checking…';
  status.textContent = 'Checking for the latest version…';
  let text;
  try {
    const v = await invoke('check_for_updates');
    text = typeof v === 'string' && v
      ? `Update ready (v${v}) — hit "Update & restart" in the sidebar.`
      : "You're on the latest version.";
  } catch {
    text = "Couldn't check just now — try again.";
  }
  btn.disabled = false;
  btn.textContent = 'Check now';
  status.textContent = text;
}

export async function installUpdate() {
  const btn = $('dashUpBtn');
  btn.disabled = true;
  btn.textContent = 'Restarting…';
  try {
    await callView('flushNotes'); // the install ends the program: a pending note goes first
    await invoke('install_update'); // on success the program ends here
  } catch {
    btn.disabled = false;
    btn.textContent = 'Update & restart';
  }
}

export const updatesView = {
  name: 'updates',
  acts: { checkupdate: checkNow, installupdate: installUpdate },
};
