import { isDebugEnabled, setDebugEnabled } from "../bridge/debug-log";
import { createStore } from "../bridge/store";
import { signedInUser } from "../state/navigation";
import { hasModifier, isTypingTarget, useStore } from "../ui";

type HiddenShortcut = "debug" | "database-reset";

declare global {
  interface Window {
    __brimvaleHiddenShortcutCleanup?: () => void;
  }
}

const PRESSES_TO_UNLOCK = 7;
const LONGEST_PAUSE_MS = 30_000;
const SHORTCUTS: Record<string, HiddenShortcut | undefined> = { KeyD: "debug", KeyA: "database-reset" };

let presses = 0;
let lastPress = 0;
const revealed = createStore<Record<HiddenShortcut, boolean>>({ debug: false, "database-reset": false });

/** Locks the shortcuts again and hides what they revealed. */
function lock() {
  presses = 0;
  revealed.set({ debug: false, "database-reset": false });
}

/**
 * The keys of support staff. Pressing D seven times unlocks Ctrl+Shift+Alt+D (the debug switch) and
 * Ctrl+Shift+Alt+A (the factory reset). Signing out locks them, turns debug mode off and closes its
 * panel: the next operator must not inherit them. Returns the function that removes them.
 */
export function installHiddenShortcuts(): () => void {
  window.__brimvaleHiddenShortcutCleanup?.();
  lock();

  function onKey(event: KeyboardEvent) {
    const unlocked = presses >= PRESSES_TO_UNLOCK;
    const shortcut = event.ctrlKey && event.shiftKey && event.altKey && SHORTCUTS[event.code];
    if (unlocked && shortcut) {
      event.preventDefault();
      revealed.update({ [shortcut]: !revealed.get()[shortcut] });
    } else if (!unlocked && /^d$/i.test(event.key) && !hasModifier(event) && !isTypingTarget(event.target)) {
      presses = Date.now() - lastPress > LONGEST_PAUSE_MS ? 1 : presses + 1;
      lastPress = Date.now();
    }
  }

  let user = signedInUser.get();
  const stopWatching = signedInUser.subscribe((next) => {
    if (user && !next) {
      lock();
      if (isDebugEnabled()) setDebugEnabled(false);
    }
    user = next;
  });

  window.addEventListener("keydown", onKey, true);
  window.__brimvaleHiddenShortcutCleanup = () => {
    window.removeEventListener("keydown", onKey, true);
    stopWatching();
    lock();
  };
  return window.__brimvaleHiddenShortcutCleanup;
}

/** Whether the control behind a hidden shortcut is shown; each use of the shortcut flips that. */
export function useRevealedBy(wanted: HiddenShortcut): boolean {
  return useStore(revealed, wanted);
}
