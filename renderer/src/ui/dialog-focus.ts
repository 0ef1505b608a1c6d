import { useEffectEvent, useLayoutEffect, useRef } from "react";

const FOCUSABLE = ':is(button, input, select, textarea):enabled, a[href], [tabindex="0"]';

function focusableIn(dialog: Element): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => !element.closest("[inert]"),
  );
}

function isTopmost(dialog: Element): boolean {
  return [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].at(-1) === dialog;
}

function focusFirst(dialog: HTMLElement) {
  const candidates = focusableIn(dialog);
  const first =
    candidates.find((element) => element.hasAttribute("data-autofocus")) ??
    candidates.find((element) => !element.closest(".dialog-header"));
  (first ?? dialog).focus();
}

/**
 * The control that had the focus before the dialog, unless it lies in the top navigation, where Enter
 * would open a menu over the screen, or has gone. The screen's own place for the keyboard then has it.
 */
function giveFocusBack(previous: HTMLElement | null) {
  if (previous?.isConnected && !previous.closest(".top-navigation")) {
    previous.focus();
    return;
  }
  const place = document.querySelector<HTMLElement>("main [data-screen-focus]");
  const field = place?.querySelector("input") ?? place;
  if (field instanceof HTMLInputElement) field.select();
  if (field) field.focus();
  else if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
}

function keepTabInside(dialog: HTMLElement, event: KeyboardEvent) {
  const candidates = focusableIn(dialog);
  const [edge, other] = event.shiftKey
    ? [candidates[0], candidates.at(-1)]
    : [candidates.at(-1), candidates[0]];
  const focused = document.activeElement;
  if (focused !== edge && focused !== dialog && dialog.contains(focused)) return;
  event.preventDefault();
  other?.focus();
}

/**
 * Gives an element a dialog's keyboard: it takes the focus (on `data-autofocus` when a control has
 * that), keeps Tab inside, calls `onEscape` while it is topmost, and hands the focus back at the end.
 * A screen marks with `data-screen-focus` where its keyboard goes when nothing of it had the focus (its
 * first field, when the mark is on a part that holds fields).
 */
export function useDialogFocus<T extends HTMLElement = HTMLDivElement>(onEscape?: () => void) {
  const ref = useRef<T>(null);
  const close = useEffectEvent(() => onEscape?.());

  // Before the next key press: a scanner types faster than the screen is drawn.
  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    const previous = document.activeElement as HTMLElement | null;
    focusFirst(dialog);

    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || !isTopmost(dialog)) return;
      // The web view reports Shift+Tab with an unidentified key, so go by the code.
      if (event.code === "Tab") keepTabInside(dialog, event);
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      close();
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      giveFocusBack(previous);
    };
  }, []);
  return ref;
}
