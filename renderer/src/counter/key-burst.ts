import { isCodeLike } from "./find/scan-text";

/** The longest pause between two keys of a scanner's burst. A person's quickest keys come slower. */
export const SCANNER_KEY_GAP_MS = 30;

/**
 * Keys held back from the counter's fields while it is not yet clear who is typing them. A scanner
 * types its code within a few milliseconds and ends it with Enter; a person is slower. What a person
 * typed is handed back, to go where it was typed.
 */
export class KeyBurst {
  private held = "";
  private lastAt = Number.NEGATIVE_INFINITY;

  /** Holds a key. Returns what was held before it when the pause since then shows a person typed that. */
  press(key: string, at: number): string {
    const typed = this.paused(at) ? this.release() : "";
    this.held += key;
    this.lastAt = at;
    return typed;
  }

  /** The code, when Enter at `at` ends a scanner's burst. The burst is then over. */
  scanned(at: number): string | undefined {
    return this.paused(at) || !isCodeLike(this.held) ? undefined : this.release();
  }

  /** Hands back what is held: a person typed it. */
  release(): string {
    const held = this.held;
    this.held = "";
    return held;
  }

  private paused(at: number): boolean {
    return at - this.lastAt > SCANNER_KEY_GAP_MS;
  }
}
