import { useLayoutEffect } from "react";
import { KeyBurst, SCANNER_KEY_GAP_MS } from "./key-burst";
import { noteKeyMoment } from "./key-moments";
import { type HeldField, keyTarget } from "./scan-fields";
import { takeScan } from "./scan-takers";

/** Keys that a scanner presses along with its code's characters, which neither end nor split it. */
const COMPANION_KEYS = new Set(["Shift", "CapsLock"]);

/**
 * Watches every key of the page for a scanner's burst: a code typed within a few milliseconds and
 * ended by Enter. A burst goes where a scan belongs (see `takeScan`) and nowhere else: neither its
 * characters nor its Enter reach the field, button or form that has the focus. Only a search box
 * that takes codes gets the keys as typed.
 *
 * A field's keys are held until a pause shows that a person typed them. So that a person sees their
 * typing at once, they are handed to the field after a short wait, and taken back if the next key was
 * pressed soon enough to belong to the same burst. Returns the function that stops watching.
 */
export function watchForScans(): () => void {
  const burst = new KeyBurst();
  let field: HeldField | undefined;
  let restore: (() => void) | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;

  function endBurst() {
    clearTimeout(timer);
    const typed = burst.release();
    if (typed) field?.type(typed);
    field = undefined;
    restore = undefined;
  }

  function handOver() {
    const given = burst.handOver();
    if (!field || !given) return;
    restore ??= field.keep();
    field.type(given);
  }

  function settle(reclaimed: boolean) {
    if (reclaimed) restore?.();
    restore = undefined;
  }

  /** `typedAsCode`: the field has the code as typed, and its Enter must send nothing. */
  function onEnter(event: KeyboardEvent, into: HeldField | undefined, typedAsCode: boolean) {
    if (into?.element !== field?.element) endBurst();
    const scan = burst.scanned(event.timeStamp);
    if (!scan) return endBurst();
    clearTimeout(timer);
    settle(scan.reclaimed);
    field = undefined;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (!typedAsCode) takeScan(scan.code);
  }

  function onKey(event: KeyboardEvent) {
    if (COMPANION_KEYS.has(event.key)) return;
    noteKeyMoment(event.timeStamp);
    // A scanner never holds a key down, nor types with a modifier or through an input method.
    if (event.repeat || event.isComposing || event.altKey || event.ctrlKey || event.metaKey)
      return endBurst();
    const target = keyTarget(event.target);
    if (target === "query") return endBurst();
    const into = typeof target === "string" ? undefined : target;
    if (event.key === "Enter") return onEnter(event, into, target === "code");
    if (event.key.length !== 1) return endBurst();

    if (into?.element !== field?.element) endBurst();
    const { typed, reclaimed } = burst.press(event.key, event.timeStamp);
    settle(reclaimed);
    field = into;
    if (!into) return;
    if (typed) into.type(typed);
    event.preventDefault();
    clearTimeout(timer);
    timer = setTimeout(handOver, SCANNER_KEY_GAP_MS);
  }

  // A press of the pointer is no scanner's, and no burst goes on in a field that the focus left:
  // what is held goes into its field before the press or the focus acts.
  const onPointer = () => endBurst();
  const onFocusOut = (event: FocusEvent) => event.target === field?.element && endBurst();
  window.addEventListener("keydown", onKey, true);
  window.addEventListener("pointerdown", onPointer, true);
  window.addEventListener("focusout", onFocusOut, true);
  return () => {
    endBurst();
    window.removeEventListener("keydown", onKey, true);
    window.removeEventListener("pointerdown", onPointer, true);
    window.removeEventListener("focusout", onFocusOut, true);
  };
}

/** Watches the whole page for scans while the component that calls it is shown. */
export function useScannerGuard() {
  useLayoutEffect(watchForScans, []);
}
