import { flushSync } from "react-dom";

/** Inputs whose text is typed at the caret. */
const TEXT_TYPES = new Set(["text", "search", "tel", "url", "password", "email", "number"]);

/**
 * Marks a field that takes a scanner's code: "query" for a search box that looks products or receipts
 * up, which gets the scan's Enter too; "code" for a product's barcode, where the Enter sends nothing.
 */
export const TAKES_SCANS = "data-takes-scans";

/** A field whose keys are held while it is not yet clear whether a person or a scanner typed them. */
export interface HeldField {
  element: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement;
  /** Gives it keys as if they had been typed, so that its own rules apply to them. */
  type(text: string): void;
  /** How it stands now; the returned function puts it back so. */
  keep(): () => void;
}

/** Where a key lands: a field that takes codes, a field whose keys are held, or anything else. */
export type KeyTarget = "query" | "code" | HeldField | "other";

export function keyTarget(target: EventTarget | null): KeyTarget {
  if (target instanceof HTMLInputElement && TEXT_TYPES.has(target.type)) {
    const takes = target.getAttribute(TAKES_SCANS);
    return takes === "query" || takes === "code" ? takes : textField(target);
  }
  if (target instanceof HTMLTextAreaElement) return textField(target);
  if (target instanceof HTMLSelectElement) return selectField(target);
  return "other";
}

function setValue(field: HTMLInputElement | HTMLTextAreaElement, text: string) {
  const prototype =
    field instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")?.set?.call(field, text);
}

function textField(field: HTMLInputElement | HTMLTextAreaElement): HeldField {
  return {
    element: field,
    type(text) {
      if (field.readOnly || field.disabled) return;
      const start = field.selectionStart ?? field.value.length;
      const end = field.selectionEnd ?? start;
      const edit = { inputType: "insertText", data: text, bubbles: true };
      if (!field.dispatchEvent(new InputEvent("beforeinput", { ...edit, cancelable: true }))) return;
      setValue(field, field.value.slice(0, start) + text + field.value.slice(end));
      field.setSelectionRange(start + text.length, start + text.length);
      field.dispatchEvent(new InputEvent("input", edit));
    },
    keep() {
      const { value, selectionStart, selectionEnd, selectionDirection } = field;
      return () => {
        if (!field.isConnected || field.value === value) return;
        // The page must show the field as it was before whatever acts on the scan reads it.
        flushSync(() => {
          setValue(field, value);
          field.dispatchEvent(new InputEvent("input", { inputType: "historyUndo", bubbles: true }));
        });
        if (selectionStart !== null && selectionEnd !== null) {
          field.setSelectionRange(selectionStart, selectionEnd, selectionDirection ?? "none");
        }
      };
    },
  };
}

function choose(list: HTMLSelectElement, index: number) {
  if (index < 0 || index === list.selectedIndex) return;
  list.selectedIndex = index;
  list.dispatchEvent(new Event("change", { bubbles: true }));
}

/** A list's own keys pick the first option that begins with what was typed. */
function selectField(list: HTMLSelectElement): HeldField {
  return {
    element: list,
    type(text) {
      const typed = text.toLowerCase();
      const options = [...list.options];
      choose(
        list,
        options.findIndex((option) => !option.disabled && option.text.trim().toLowerCase().startsWith(typed)),
      );
    },
    keep() {
      const index = list.selectedIndex;
      return () => flushSync(() => choose(list, index));
    },
  };
}
