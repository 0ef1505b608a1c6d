/** A dialog, a menu or a list of options has the keyboard. */
export function isOverlayOpen(): boolean {
  return document.querySelector('.modal-backdrop, [role="menu"], [role="listbox"]') !== null;
}

/** The dialog on top, which has the keyboard: the last of the body's open dialogs. */
export function topmostDialog(): Element | undefined {
  return [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].at(-1);
}
