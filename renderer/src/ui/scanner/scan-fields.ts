import { flushSync } from "react-dom";

/** Inputs whose text is typed at the caret. */
const TEXT_TYPES = new Set(["text", "search", "tel", "url", "email", "number"]);
/** Inputs that the browser edits in parts of its own, such as a date's day, month and year. */
const PART_TYPES = new Set(["date", "time", "datetime-local", "month", "week"]);

/**
 * Marks a field that takes a scanner's code: "query" for a search box that looks products or receipts
 * up, which gets the scan's Enter too; "code" for a product's barcode, where the Enter sends nothing.
 */
export const TAKES_SCANS = "data-takes-scans";

/**
 * Marks a form whose fields take every burst as a person's own keys, Enter included: a password
 * manager types a sign-in as quickly as a scanner.
 */
export const KEYS_AS_TYPED = "data-keys-as-typed";

/**
 * Sent to a field once the guard has taken back the text it typed there since `detail`, a moment on
 * `performance.now()`'s clock. The text is as it stood then already; an owner that refused that text
 * meanwhile learns that the refused keys are gone.
 */
export const TEXT_TAKEN_BACK = "scan-text-taken-back";

/**
 * A field that a burst may reach. `holds`: its keys are kept from it until a pause shows that a person
 * typed them, and then given to it through the browser's own editing; the keys of any other field
 * reach it at once, and a scan's effect is taken back.
 */
export interface GuardedField {
  element: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;
  takes?: "query" | "code";
  holds: boolean;
  /** Types text at the caret as the browser types a key, with the field's limits and undo. */
  insert(text: string): void;
  /** Types text in place of the field's whole text, as one edit of the browser's. */
  replace(text: string): void;
  /** How it stands now; the returned function puts it back so. */
  keep(): () => void;
}

/** Where a key lands: a field, one whose keys are a person's whatever their pace, or anything else. */
export type KeyTarget = GuardedField | "as typed" | "other";

let inserting = false;

/** How often the browser's editing has typed into a field for the guard; each time is in its undo history. */
const browserTyped = new WeakMap<Element, number>();

/** Whether the text being put in comes from the guard itself, which must not hold it again. */
export const isGuardInserting = () => inserting;

export function keyTarget(target: EventTarget | null): KeyTarget {
  if (!(target instanceof HTMLElement)) return "other";
  if (target.closest(`[${KEYS_AS_TYPED}]`)) return "as typed";
  if (target instanceof HTMLInputElement) {
    if (target.type === "password") return "as typed";
    if (PART_TYPES.has(target.type)) return partsField(target);
    if (!TEXT_TYPES.has(target.type)) return "other";
    const takes = target.getAttribute(TAKES_SCANS);
    return textField(target, takes === "query" || takes === "code" ? takes : undefined);
  }
  if (target instanceof HTMLTextAreaElement) return textField(target);
  if (target instanceof HTMLSelectElement) return listField(target);
  return "other";
}

function setValue(field: HTMLInputElement | HTMLTextAreaElement, text: string) {
  const prototype =
    field instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")?.set?.call(field, text);
}

/** Types through the browser's editing while the field has the focus, else as close to it as a page can. */
function insertText(field: HTMLInputElement | HTMLTextAreaElement, text: string) {
  if (field.readOnly || field.disabled || !field.isConnected) return;
  if (document.activeElement === field && typeof document.execCommand === "function") {
    inserting = true;
    try {
      if (document.execCommand("insertText", false, text)) {
        browserTyped.set(field, (browserTyped.get(field) ?? 0) + 1);
        return;
      }
    } finally {
      inserting = false;
    }
  }
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  const room = field.maxLength >= 0 ? field.maxLength - (field.value.length - (end - start)) : text.length;
  const typed = text.slice(0, Math.max(room, 0));
  setValue(field, field.value.slice(0, start) + typed + field.value.slice(end));
  field.setSelectionRange(start + typed.length, start + typed.length);
  field.dispatchEvent(new InputEvent("input", { inputType: "insertText", data: typed, bubbles: true }));
}

/** Puts a field back as it was before whatever acts on the scan reads it. */
function putBack(field: HTMLInputElement | HTMLTextAreaElement, value: string, events: string[]) {
  flushSync(() => {
    setValue(field, value);
    for (const name of events) {
      field.dispatchEvent(
        name === "input"
          ? new InputEvent("input", { inputType: "historyUndo", bubbles: true })
          : new Event(name, { bubbles: true }),
      );
    }
  });
}

/**
 * Takes back text that the browser typed at the caret for the guard by pressing Backspace over it, and
 * types again what it replaced. These edits join the browser's step of typing, so no undo or redo shows
 * the taken text again; a value set from outside its editing would leave the history pointing at text
 * that is gone.
 */
function backspaceOver(
  field: HTMLInputElement | HTMLTextAreaElement,
  value: string,
  start: number,
  end: number,
) {
  const typed = field.value.length - (value.length - (end - start));
  const { selectionStart, selectionEnd } = field;
  const typedAtCaret =
    typed > 0 &&
    selectionStart === start + typed &&
    selectionEnd === selectionStart &&
    field.value === value.slice(0, start) + field.value.slice(start, start + typed) + value.slice(end);
  if (!typedAtCaret) return;
  flushSync(() => {
    inserting = true;
    try {
      for (let left = typed; left > 0 && (field.selectionStart ?? 0) > start; left--) {
        if (!document.execCommand("delete")) break;
      }
      const replaced = value.slice(start, end);
      if (replaced) document.execCommand("insertText", false, replaced);
    } finally {
      inserting = false;
    }
  });
}

function textField(field: HTMLInputElement | HTMLTextAreaElement, takes?: "query" | "code"): GuardedField {
  return {
    element: field,
    takes,
    holds: true,
    insert: (text) => insertText(field, text),
    replace(text) {
      field.select();
      insertText(field, text);
    },
    keep() {
      const { value, selectionStart, selectionEnd, selectionDirection } = field;
      const typedBefore = browserTyped.get(field) ?? 0;
      const keptAt = performance.now();
      return () => {
        if (!field.isConnected) return;
        const typedSince = (browserTyped.get(field) ?? 0) > typedBefore;
        if (
          typedSince &&
          document.activeElement === field &&
          selectionStart !== null &&
          selectionEnd !== null
        ) {
          backspaceOver(field, value, selectionStart, selectionEnd);
        }
        if (field.value !== value) putBack(field, value, ["input"]);
        if (selectionStart !== null && selectionEnd !== null && document.activeElement === field) {
          field.setSelectionRange(selectionStart, selectionEnd, selectionDirection ?? "none");
        }
        if (typedSince) {
          flushSync(() => field.dispatchEvent(new CustomEvent(TEXT_TAKEN_BACK, { detail: keptAt })));
        }
      };
    },
  };
}

/** A date's or a time's parts take the keys themselves. */
function partsField(field: HTMLInputElement): GuardedField {
  return {
    element: field,
    holds: false,
    insert() {},
    replace() {},
    keep() {
      const { value } = field;
      return () => field.isConnected && field.value !== value && putBack(field, value, ["input", "change"]);
    },
  };
}

/** A list picks an option by the letters typed into it, as the browser does. */
function listField(list: HTMLSelectElement): GuardedField {
  return {
    element: list,
    holds: false,
    insert() {},
    replace() {},
    keep() {
      const index = list.selectedIndex;
      return () => {
        if (!list.isConnected || list.selectedIndex === index) return;
        flushSync(() => {
          list.selectedIndex = index;
          list.dispatchEvent(new Event("input", { bubbles: true }));
          list.dispatchEvent(new Event("change", { bubbles: true }));
        });
      };
    },
  };
}
