import { LATE_TIMER_MS } from "./scanner-timings";
import { afterWindowCaughtUp } from "./window-caught-up";

/**
 * When a burst's keys have stopped: once the page has had a while to itself and the window has handed
 * over the keys it held. A page that was busy meanwhile may have the burst's next keys still to handle,
 * which the browser gives it one at a time, so a timer that fires late waits a moment more. One wait at
 * a time: a new one replaces the last.
 */
export class QuietWait {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private stopCatchingUp = () => {};

  /** Runs `then` once the page has had `ms` to itself and the window has caught up. */
  after(ms: number, then: () => void) {
    this.stop();
    const due = performance.now() + ms;
    this.timer = setTimeout(() => {
      if (performance.now() - due > LATE_TIMER_MS) this.after(LATE_TIMER_MS, then);
      else this.stopCatchingUp = afterWindowCaughtUp(then);
    }, ms);
  }

  stop() {
    clearTimeout(this.timer);
    this.stopCatchingUp();
  }
}
