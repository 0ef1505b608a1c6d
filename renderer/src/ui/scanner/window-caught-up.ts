import { hasNativeShell, readAppVersion } from "../../bridge/native";
import { WINDOW_ANSWER_AT_MOST_MS } from "./scanner-timings";

let keyEvents = 0;
let counting = false;

function countKeyEvents() {
  if (counting) return;
  counting = true;
  const count = () => void keyEvents++;
  window.addEventListener("keydown", count, true);
  window.addEventListener("keyup", count, true);
}

/**
 * Runs `then` once the window has handed the page every key that it held. The window hands key events
 * over one at a time, each once the page has handled the one before, and a window that its machine
 * keeps busy holds the next back, stamped with the moment it was pressed: the page's own clock cannot
 * tell a pause of the keys from one of the window. A call through the window comes back behind the key
 * events that the window held then, unless the page handled one meanwhile, which lets the window send
 * the next: then it calls again. Returns the function that cancels the wait.
 */
export function afterWindowCaughtUp(then: () => void): () => void {
  if (!hasNativeShell()) {
    then();
    return () => {};
  }
  countKeyEvents();
  let waiting = true;
  const run = () => {
    if (!waiting) return;
    waiting = false;
    clearTimeout(fallback);
    then();
  };
  const fallback = setTimeout(run, WINDOW_ANSWER_AT_MOST_MS);
  const callThrough = () => {
    const before = keyEvents;
    readAppVersion().then(() => (keyEvents === before ? run() : waiting && callThrough()), run);
  };
  callThrough();
  return () => {
    waiting = false;
    clearTimeout(fallback);
  };
}
