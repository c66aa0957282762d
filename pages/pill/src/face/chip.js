// The update chip's states: none, ready, installing; and on a copy its package manager updates,
// the note a check shows instead (no button: nothing is installed from here).

export function chipView(S) {
  if (!S.update) {
    return S.systemNote
      ? { hidden: false, label: 'Updated by your package manager', button: null, disabled: true }
      : { hidden: true };
  }
  return S.updating
    ? { hidden: false, label: 'Updating…', button: 'Restarting…', disabled: true }
    : { hidden: false, label: 'Update ready', button: 'Restart', disabled: false };
}
