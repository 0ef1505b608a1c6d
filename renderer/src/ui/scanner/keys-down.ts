import { KEY_HELD_AT_MOST_MS } from "./scanner-timings";

/**
 * Which character keys are down now, and since when: a key pressed while another is held shows a
 * person's rolled keys, and a key held long a person's hand.
 */
export class KeysDown {
  private down = new Map<string, number>();

  /** Notes a key going down; true when a character key was held then. */
  press(event: KeyboardEvent): boolean {
    const at = event.timeStamp;
    for (const [key, since] of this.down)
      if (Math.abs(at - since) > KEY_HELD_AT_MOST_MS) this.down.delete(key);
    const name = nameOf(event);
    const rolled = [...this.down.keys()].some((key) => key !== name);
    if (event.key.length === 1 && !this.down.has(name)) this.down.set(name, at);
    return rolled;
  }

  /** Notes a key coming up; gives when it went down, if that was seen. */
  release(event: KeyboardEvent): number | undefined {
    const name = nameOf(event);
    const since = this.down.get(name);
    this.down.delete(name);
    return since;
  }

  /** The window lost the keyboard: whatever was held is let go unseen. */
  forget() {
    this.down.clear();
  }
}

/** The physical key, which stays the same from press to release whatever Shift does meanwhile. */
function nameOf(event: KeyboardEvent): string {
  return event.code || event.key.toLowerCase();
}
