/**
 * A key held longer than this has been let go without the page hearing of it (the window lost the
 * keyboard meanwhile), or is repeating, which is a person's anyway.
 */
const HELD_AT_MOST_MS = 1000;

/** Which keys are down now, so that a key pressed while another is held shows a person's rolled keys. */
export class KeysDown {
  private down = new Map<string, number>();

  /** Notes a key going down at `at`; true when another key was held then. */
  press(event: KeyboardEvent): boolean {
    const at = event.timeStamp;
    for (const [key, since] of this.down) if (Math.abs(at - since) > HELD_AT_MOST_MS) this.down.delete(key);
    const name = nameOf(event);
    const rolled = [...this.down.keys()].some((key) => key !== name);
    this.down.set(name, at);
    return rolled;
  }

  release(event: KeyboardEvent) {
    this.down.delete(nameOf(event));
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
