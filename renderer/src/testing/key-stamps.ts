/** A person's keys come this far apart; a scanner's within a few milliseconds. */
const PERSON_KEY_MS = 150;
const SCANNER_KEY_MS = 3;

let gap = PERSON_KEY_MS;
let now = 0;
const stamps = new WeakMap<Event, number>();

/**
 * Stamps every key as the keyboard that pressed it would, instead of when the test got round to it:
 * a loaded machine must not turn a scan into a person's typing. Other events share the last key's
 * moment.
 */
export function stampKeysAsPressed() {
  Object.defineProperty(Event.prototype, "timeStamp", {
    configurable: true,
    get(this: Event) {
      let stamp = stamps.get(this);
      if (stamp === undefined) {
        if (this.type === "keydown") now += gap;
        stamp = now;
        stamps.set(this, stamp);
      }
      return stamp;
    },
  });
}

/** Keys pressed within `typing` come at a scanner's speed. */
export async function asScanner(typing: () => Promise<unknown>) {
  gap = SCANNER_KEY_MS;
  try {
    await typing();
  } finally {
    gap = PERSON_KEY_MS;
  }
}
