import { useLayoutEffect } from "react";

const STEPS = new Set(["historyUndo", "historyRedo"]);

/**
 * The browser keeps one undo history for the whole page: undo in a note that has nothing to undo
 * would step back a cart line's typed quantity behind the dialog. A step of undo or redo goes through
 * only in the field that has the focus.
 */
function keepUndoToTheFocusedField(event: InputEvent) {
  if (STEPS.has(event.inputType) && event.target !== document.activeElement) event.preventDefault();
}

export function useUndoWithinTheFocusedField() {
  useLayoutEffect(() => {
    window.addEventListener("beforeinput", keepUndoToTheFocusedField, true);
    return () => window.removeEventListener("beforeinput", keepUndoToTheFocusedField, true);
  }, []);
}
