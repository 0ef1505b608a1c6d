import { isCodeLike } from "./scan-text";

/** The longest pause between two keys of a scanner's burst. A person's quickest keys come slower. */
export const SCANNER_KEY_GAP_MS = 30;

/** What a key asks of the field that the held keys belong to. */
export interface KeyOutcome {
  /** Keys that a pause showed a person typed: they go into the field for good. */
  typed: string;
  /** Keys handed over too early, which this key shows to be part of a burst: they must leave the field. */
  reclaimed: boolean;
}

/**
 * The keys of a field, judged by when they were pressed. A scanner types its code within a few
 * milliseconds and ends it with Enter; a person is slower. The moments are the keys' own, so a page
 * that handles them late judges them as they were pressed.
 *
 * Held keys may be handed over to the field before their burst is decided, so that a person's typing
 * shows at once. A key pressed soon enough after them reclaims them for the burst.
 */
export class KeyBurst {
  private held = "";
  private lastAt = Number.NEGATIVE_INFINITY;
  private handedOver = "";

  /** Holds a key pressed at `at`. */
  press(key: string, at: number): KeyOutcome {
    const reclaimed = this.reclaim(at);
    const typed = this.paused(at) ? this.release() : "";
    this.held += key;
    this.lastAt = at;
    return { typed, reclaimed };
  }

  /** Gives the held keys to the field until a key shows that they belong to a burst. */
  handOver(): string {
    const given = this.held;
    this.handedOver += given;
    this.held = "";
    return given;
  }

  /** The code, when Enter at `at` ends a scanner's burst; the burst is then over. */
  scanned(at: number): (KeyOutcome & { code: string }) | undefined {
    const code = this.handedOver + this.held;
    if (this.paused(at) || !isCodeLike(code)) return undefined;
    const reclaimed = this.reclaim(at);
    this.held = "";
    return { code, typed: "", reclaimed };
  }

  /** Ends the burst: what is held goes into the field for good. */
  release(): string {
    const held = this.held;
    this.held = "";
    this.handedOver = "";
    return held;
  }

  private reclaim(at: number): boolean {
    const reclaimed = this.handedOver !== "" && !this.paused(at);
    this.held = reclaimed ? this.handedOver + this.held : this.held;
    this.handedOver = "";
    return reclaimed;
  }

  /** Keys from two sources (a keyboard and a program that types) may be stamped by different clocks. */
  private paused(at: number): boolean {
    return Math.abs(at - this.lastAt) > SCANNER_KEY_GAP_MS;
  }
}
