import { onWindowEvents } from "../bridge/events";

let lastActivity = Date.now();

/** Starts noticing the operator, so that background work can wait for a quiet moment. */
export function watchUserActivity() {
  onWindowEvents(["keydown", "pointerdown", "pointermove", "wheel", "focus"], () => {
    lastActivity = Date.now();
  });
}

export function idleForMs(): number {
  return Date.now() - lastActivity;
}
