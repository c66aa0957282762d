// The update chip's three states: none, ready, installing.

export function chipView(S) {
  if (!S.update) return { hidden: true };
  return S.updating
    ? { hidden: false, label: 'Updating…', button: 'Restarting…', disabled: true }
    : { hidden: false, label: 'Update ready', button: 'Restart', disabled: false };
}
