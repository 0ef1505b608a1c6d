/** How a field stood just before the edit under way. */
export interface RefusableEdits {
  before?: {
    text: string;
    start: number | null;
    end: number | null;
    direction: "forward" | "backward" | "none";
  };
  /** When the edits refused since the last one that stood began, on `performance.now()`'s clock. */
  refusedSince?: number;
}

/**
 * Remembers the text and selection before every edit of the input. Once an edit has happened the
 * selection it replaced is gone, and the page's own reset of the text puts the caret at the end, so
 * that the digits typed next join what was there instead of replacing it.
 */
export function keepEditsRefusable(input: HTMLInputElement | null, edits: RefusableEdits) {
  if (!input) return () => {};
  const remember = () => {
    const { value, selectionStart, selectionEnd, selectionDirection } = input;
    edits.before = {
      text: value,
      start: selectionStart,
      end: selectionEnd,
      direction: selectionDirection ?? "none",
    };
  };
  input.addEventListener("beforeinput", remember);
  return () => input.removeEventListener("beforeinput", remember);
}

/** Puts the field back exactly as it stood before the edit that was just refused. */
export function undoRefusedEdit(input: HTMLInputElement, edits: RefusableEdits) {
  const before = edits.before;
  edits.before = undefined;
  if (!before) return;
  input.value = before.text;
  if (before.start !== null && before.end !== null) {
    input.setSelectionRange(before.start, before.end, before.direction);
  }
}
