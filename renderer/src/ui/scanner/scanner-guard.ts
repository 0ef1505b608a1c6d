import { useLayoutEffect } from "react";
import { isControlCharacter, KeyBurst } from "./key-burst";
import { noteKeyMoment } from "./key-moments";
import { KeysDown } from "./keys-down";
import { type GuardedField, isGuardInserting, keyTarget } from "./scan-fields";
import { areScansPending, isScanTakenHere, takeScan } from "./scan-takers";
import { normalizeScanText } from "./scan-text";
import { LATE_TIMER_MS, NEXT_KEY_MS, UNENDED_BURST_WAIT_MS } from "./scanner-timings";
import { afterWindowCaughtUp } from "./window-caught-up";

/** Keys that a scanner presses along with its code's characters, which neither end nor split it. */
const MODIFIER_KEYS = new Set(["Shift", "CapsLock", "Control", "Alt", "AltGraph", "Meta"]);

/** Keys that end a scanner's code, as its settings choose; no suffix at all ends it by a pause. */
const SUFFIX_KEYS = new Set(["Enter", "Tab"]);

/** One burst and what it did to the field that had the focus. */
interface Burst {
  keys: KeyBurst;
  field?: GuardedField;
  /** Puts the field back as it was before the burst's first key. */
  restore?: () => void;
  /** Characters the browser would have typed, kept from a field that holds its keys. */
  held: string;
  /** Characters given to the field before it was plain that they belong to a burst. */
  given: string;
  /** The few keys just before, which a stall may have cut from this burst. */
  before?: Burst;
  /** The focus left the field while its keys were held, and they waited for the burst's next key. */
  waitedAfterFocusLeft?: boolean;
}

/**
 * Watches every key of the page for a scanner's burst: four or more characters pressed within a few
 * milliseconds of one another, each let go before the next, ended by Enter, Tab or a pause. A burst
 * goes where a scan belongs (see `takeScan`) and nowhere else: no field keeps its characters and its
 * suffix acts on nothing. A search box that takes codes, where nothing else takes them, gets the code
 * as its text; a product's barcode field gets it as the barcode.
 *
 * A person's keys reach the field through the browser itself, and are never taken back. A key rolled
 * over the one before is a person's at once; any other key of a field that holds its keys gets to it
 * once the scanner's gap has passed on the keys' own clock; a list or a date takes them at once and is
 * put back when they turn out to be a scan. A password and a sign-in take any burst as typed. Returns
 * the function that stops watching.
 */
export function watchForScans(): () => void {
  let burst: Burst | undefined;
  /** The burst of the key whose character the browser is about to type. */
  let typing: Burst | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopCatchingUp = () => {};
  const keysDown = new KeysDown();

  function stopWaiting() {
    clearTimeout(timer);
    stopCatchingUp();
  }

  /** Gives a burst's held keys to their field; the burst goes on, in case a later key belongs to it. */
  function giveHeldOf(target: Burst) {
    if (!target.field || !target.held) return;
    const { field, held } = target;
    target.restore ??= field.keep();
    target.given += held;
    target.held = "";
    field.insert(held);
  }

  /** Gives a person's held keys, those of a cut that waited for this burst first. */
  function giveHeld() {
    if (burst?.before) giveHeldOf(burst.before);
    if (burst) giveHeldOf(burst);
  }

  /**
   * Gives the held keys once no key of their burst came in time. When the page moved the focus away
   * from their field, or from that of the keys a stall cut off before them, it was busy, and a scan's
   * next keys may still be on their way: they wait for them a while longer, since keys given to a field
   * that is left behind would act on it, as a search typed over a popup closes the popup.
   */
  function giveHeldInTime() {
    const current = burst;
    const left =
      current && (leftBehind(current) || (current.before !== undefined && leftBehind(current.before)));
    if (!current || !left || current.waitedAfterFocusLeft) return giveHeld();
    current.waitedAfterFocusLeft = true;
    afterQuiet(giveHeldInTime, UNENDED_BURST_WAIT_MS);
  }

  /** The keys before a pause, a suffix or a person's key. */
  function endBurst() {
    stopWaiting();
    const ended = burst;
    if (!ended) return;
    if (ended.keys.isScan) return scanned(ended);
    giveHeld();
    burst = undefined;
  }

  /** Takes a burst's keys back from its field and sends its code where a scan goes. */
  function scanned(ended: Burst, suffix?: KeyboardEvent) {
    stopWaiting();
    burst = undefined;
    ended.restore?.();
    const code = normalizeScanText(ended.keys.text);
    const { field } = ended;
    const intoField = field?.takes === "code" || (field?.takes === "query" && !isScanTakenHere());
    if (field && intoField) {
      field.insert(ended.keys.text);
      // A search box's own Enter looks the code up.
      if (suffix?.key === "Enter" && field.takes === "query") return;
    }
    suffix?.preventDefault();
    suffix?.stopImmediatePropagation();
    if (!intoField && code) takeScan(code);
  }

  /**
   * Once a burst is plain, what its keys did is taken back and its later keys are kept from the field.
   * The few keys just before it, which a stall cut off, are the scan's first ones when no hand typed them.
   */
  function claim(current: Burst) {
    if (!current.keys.isScan) return;
    const cut = current.before;
    current.before = undefined;
    if (cut && current.keys.mayJoin(cut.keys)) {
      if (cut.field?.element === current.field?.element) current.restore = cut.restore ?? current.restore;
      else cut.restore?.();
      current.keys.joinAfter(cut.keys);
    } else if (cut) giveHeldOf(cut);
    current.restore?.();
    current.restore = undefined;
    current.held = current.given + current.held;
    current.given = "";
  }

  function wait(current: Burst, now: number) {
    const remaining = current.keys.remainingAfter(now);
    if (current.keys.isScan) afterQuiet(endBurst, remaining + UNENDED_BURST_WAIT_MS);
    else afterQuiet(giveHeldInTime, Math.max(remaining, NEXT_KEY_MS) + pendingWait());
  }

  /**
   * Runs `then` once the page has had `ms` to itself and the window has handed over the keys it held.
   * A page that was busy meanwhile may have the burst's next keys still to handle, which the browser
   * gives it one at a time: it waits a moment more.
   */
  function afterQuiet(then: () => void, ms: number) {
    stopWaiting();
    const due = performance.now() + ms;
    timer = setTimeout(() => {
      if (performance.now() - due > LATE_TIMER_MS) afterQuiet(then, LATE_TIMER_MS);
      else stopCatchingUp = afterWindowCaughtUp(then);
    }, ms);
  }

  /**
   * A held key waits for the scanner's gap after it was pressed, and for the browser to hand the page
   * the next key, which it does only once the page has handled this one. Where scans are taken (the
   * sale screen) and earlier scans are still being dealt with, a key waits until its burst is decided,
   * since a change given there and taken back would act twice.
   */
  function pendingWait(): number {
    return isScanTakenHere() && areScansPending() ? UNENDED_BURST_WAIT_MS : 0;
  }

  /**
   * Whether the keys of `ended`, cut off by a pause before a key at `at`, may be a scan's first ones:
   * they are still held, no hand typed them, and the pause was a stall's, while the page moved the
   * focus from their field or deals with earlier scans. They wait for the next burst, and go into their
   * field only when it is no scan; given early and taken back, they would act twice.
   */
  function mayWaitForRest(ended: Burst, at: number, rolled: boolean): boolean {
    const { keys } = ended;
    const busy = leftBehind(ended) || areScansPending();
    return busy && !rolled && !keys.byHandBefore(at) && !keys.isScan && !ended.given && keys.resumesAt(at);
  }

  function onCharacter(event: KeyboardEvent, field: GuardedField | undefined, rolled: boolean) {
    const at = event.timeStamp;
    // A burst goes on where the page moved the focus meanwhile, as when a dialog opens.
    const resumed = !rolled && burst?.keys.isScan && burst.keys.resumesAt(at);
    if (!burst?.keys.carriesOn(at) && !resumed) {
      const before = burst;
      if (before && mayWaitForRest(before, at, rolled)) {
        stopWaiting();
        if (before.before) giveHeldOf(before.before);
        before.before = undefined;
      } else endBurst();
      burst = { keys: new KeyBurst(), field, restore: field?.keep(), held: "", given: "", before };
    }
    const current = burst as Burst;
    current.keys.press(event.key, at, rolled);
    // A rolled key is a person's: what waited goes into the field now, and this key as the browser types it.
    if (current.keys.rolled) {
      stopWaiting();
      giveHeld();
      return;
    }
    claim(current);
    typing = current;
    // A list or a date keeps none of a scan's later keys.
    if (field && !field.holds && current.keys.isScan) event.preventDefault();
    wait(current, performance.now());
  }

  function onKey(event: KeyboardEvent) {
    typing = undefined;
    if (MODIFIER_KEYS.has(event.key)) return;
    const rolled = keysDown.press(event);
    noteKeyMoment(event.timeStamp);
    const target = keyTarget(event.target);
    if (target === "as typed") return endBurst();
    const field = target === "other" ? undefined : target;
    const at = event.timeStamp;
    const inBurst = burst?.keys.carriesOn(at) === true;

    // A scanner sends a group separator inside a code as Ctrl and a key; a person's Ctrl is a command.
    const control = isControlCharacter(event.key) || (event.ctrlKey && event.key.length === 1);
    if (inBurst && control && !rolled && !event.altKey && !event.metaKey) {
      burst?.keys.press("\u001d", at);
      event.preventDefault();
      event.stopImmediatePropagation();
      return;
    }
    if (SUFFIX_KEYS.has(event.key) && !rolled && burst?.keys.endsWith(at)) {
      return scanned(burst, event);
    }
    // A scanner never holds a key down, nor types with a modifier or through an input method.
    const personal = event.repeat || event.isComposing || event.altKey || event.ctrlKey || event.metaKey;
    if (personal || event.key.length !== 1) return endBurst();
    onCharacter(event, field, rolled);
  }

  /**
   * Keeps the character of a key from a field that holds its keys, until it is known who typed it. The
   * page may have moved the focus between the key and its character, as a dialog that opens does: the
   * character is kept from the field that it would land in.
   */
  function onBeforeInput(event: InputEvent) {
    const current = typing;
    typing = undefined;
    if (!current || current !== burst || isGuardInserting()) return;
    if (event.inputType !== "insertText" || event.data === null) return;
    const target = keyTarget(event.target);
    if (typeof target === "string" || !target.holds) return;
    // The burst belongs to the new field unless it has changed the one it began in already.
    const unchanged = !current.field || (current.field.holds && !current.held && !current.given);
    if (target.element !== current.field?.element && unchanged) {
      current.field = target;
      current.restore = target.keep();
    }
    event.preventDefault();
    current.held += event.data;
  }

  // A press of the pointer is no scanner's: what is held goes into its field before the press acts.
  const onPointer = () => endBurst();
  /** How long a key was held tells whether a person's hand pressed it. */
  function onKeyUp(event: KeyboardEvent) {
    const pressedAt = keysDown.release(event);
    if (pressedAt === undefined || !burst) return;
    const heldFor = event.timeStamp - pressedAt;
    if (!burst.keys.release(pressedAt, heldFor)) burst.before?.keys.release(pressedAt, heldFor);
  }
  const onBlur = () => keysDown.forget();
  window.addEventListener("keydown", onKey, true);
  window.addEventListener("keyup", onKeyUp, true);
  window.addEventListener("beforeinput", onBeforeInput, true);
  window.addEventListener("pointerdown", onPointer, true);
  window.addEventListener("blur", onBlur);
  return () => {
    endBurst();
    window.removeEventListener("keydown", onKey, true);
    window.removeEventListener("keyup", onKeyUp, true);
    window.removeEventListener("beforeinput", onBeforeInput, true);
    window.removeEventListener("pointerdown", onPointer, true);
    window.removeEventListener("blur", onBlur);
  };
}

/** The focus has left the field where a burst's keys are held. */
function leftBehind({ field, held }: Burst): boolean {
  return field !== undefined && held !== "" && document.activeElement !== field.element;
}

/** Watches the whole page for scans while the component that calls it is shown. */
export function useScannerGuard() {
  useLayoutEffect(watchForScans, []);
}
