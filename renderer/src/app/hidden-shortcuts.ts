import { useLayoutEffect, useState } from "react";
import { hasModifier, isTypingTarget } from "../ui";

type HiddenShortcut = "debug" | "database-reset";

declare global {
  interface Window {
    __brimvaleHiddenShortcutCleanup?: () => void;
  }
}

const PRESSES_TO_UNLOCK = 7;
const LONGEST_PAUSE_MS = 30_000;
const SHORTCUTS: Record<string, HiddenShortcut | undefined> = { KeyD: "debug", KeyA: "database-reset" };

const listeners = new Set<(shortcut: HiddenShortcut) => void>();

/**
 * The keys of support staff. Pressing D seven times unlocks Ctrl+Shift+Alt+D (the debug switch) and
 * Ctrl+Shift+Alt+A (the factory reset). Returns the function that removes them.
 */
export function installHiddenShortcuts(): () => void {
  window.__brimvaleHiddenShortcutCleanup?.();
  let presses = 0;
  let lastPress = 0;

  function onKey(event: KeyboardEvent) {
    const unlocked = presses >= PRESSES_TO_UNLOCK;
    const shortcut = event.ctrlKey && event.shiftKey && event.altKey && SHORTCUTS[event.code];
    if (unlocked && shortcut) {
      event.preventDefault();
      for (const listener of listeners) listener(shortcut);
    } else if (!unlocked && /^d$/i.test(event.key) && !hasModifier(event) && !isTypingTarget(event.target)) {
      presses = Date.now() - lastPress > LONGEST_PAUSE_MS ? 1 : presses + 1;
      lastPress = Date.now();
    }
  }

  window.addEventListener("keydown", onKey, true);
  window.__brimvaleHiddenShortcutCleanup = () => window.removeEventListener("keydown", onKey, true);
  return window.__brimvaleHiddenShortcutCleanup;
}

/** Whether the control behind a hidden shortcut is shown; each use of the shortcut flips that. */
export function useRevealedBy(wanted: HiddenShortcut): boolean {
  const [revealed, setRevealed] = useState(false);
  useLayoutEffect(() => {
    const listener = (shortcut: HiddenShortcut) => shortcut === wanted && setRevealed((shown) => !shown);
    listeners.add(listener);
    return () => void listeners.delete(listener);
  }, [wanted]);
  return revealed;
}
