import { useEffect, useEffectEvent, useRef } from "react";
import { isOverlayOpen, isTypingTarget, useWindowKeys } from "../ui";
import { KeyBurst, SCANNER_KEY_GAP_MS } from "./key-burst";

/** Inputs whose text can be typed into at the caret. */
const TEXT_TYPES = new Set(["text", "search", "tel", "url", "password"]);

function editable(target: EventTarget | null): HTMLInputElement | undefined {
  const input =
    target instanceof HTMLInputElement && !target.readOnly && !target.disabled ? target : undefined;
  return input && TEXT_TYPES.has(input.type) ? input : undefined;
}

/**
 * Where a scanner's code must never land: a field of numbers, a quantity or an amount, and in a
 * dialog any field but a search box, which is there to take codes.
 */
function guardedField(target: EventTarget | null, inDialog: boolean): HTMLInputElement | undefined {
  const input = editable(target);
  const mode = input?.getAttribute("inputmode");
  const numbers = mode === "numeric" || mode === "decimal";
  return numbers || (inDialog && input && !input.closest(".search")) ? input : undefined;
}

/** Types text into a field as the keyboard would have, so that the field's own rules apply to it. */
function typeInto(field: HTMLInputElement, text: string) {
  const start = field.selectionStart ?? field.value.length;
  const end = field.selectionEnd ?? start;
  const edit = { inputType: "insertText", data: text, bubbles: true };
  if (!field.dispatchEvent(new InputEvent("beforeinput", { ...edit, cancelable: true }))) return;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
  setValue?.call(field, field.value.slice(0, start) + text + field.value.slice(end));
  field.setSelectionRange(start + text.length, start + text.length);
  field.dispatchEvent(new InputEvent("input", edit));
}

/**
 * A scanner's burst goes to `onScan` instead of the field that has the focus, which is usually the
 * quantity of the line just added or a field of a dialog. Keys meant for such a field are held back
 * until a pause shows that a person typed them, then typed into it. The counter's own fields are
 * watched while `counterFields`; a dialog's always are.
 */
export function useScannerKeys(counterFields: boolean, onScan: (code: string) => void) {
  const burst = useRef(new KeyBurst());
  const field = useRef<HTMLInputElement>(undefined);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  function handBack(typed = burst.current.release()) {
    clearTimeout(timer.current);
    if (typed && field.current) typeInto(field.current, typed);
    field.current = undefined;
  }

  // A press of the pointer is no scanner's: what is held goes into its field before the press acts.
  const handBackAll = useEffectEvent(() => handBack());
  useEffect(() => {
    const onPointer = () => handBackAll();
    window.addEventListener("pointerdown", onPointer, true);
    return () => {
      window.removeEventListener("pointerdown", onPointer, true);
      clearTimeout(timer.current);
    };
  }, []);

  useWindowKeys((event) => {
    const inDialog = isOverlayOpen();
    if (!(counterFields || inDialog) || event.isComposing || event.altKey || event.ctrlKey || event.metaKey) {
      return handBack();
    }
    const into = guardedField(event.target, inDialog);
    if (!into && isTypingTarget(event.target)) return handBack();
    if (event.key === "Enter") {
      const code = burst.current.scanned(event.timeStamp);
      handBack();
      if (code === undefined) return;
      event.preventDefault();
      event.stopPropagation();
      onScan(code);
    } else if (event.key.length === 1) {
      if (into !== field.current) handBack();
      handBack(burst.current.press(event.key, event.timeStamp));
      if (!into) return;
      event.preventDefault();
      field.current = into;
      timer.current = setTimeout(() => handBack(), SCANNER_KEY_GAP_MS);
    } else {
      handBack();
    }
  }, true);
}
