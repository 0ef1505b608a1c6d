import { KeysDown } from "./keys-down";

/** Keys that a scanner presses along with its code's characters, which neither end nor split it. */
const MODIFIER_KEYS = new Set(["Shift", "CapsLock", "Control", "Alt", "AltGraph", "Meta"]);

/** Keys that end a scanner's code, as its settings choose; no suffix at all ends it by a pause. */
const SUFFIX_KEYS = new Set(["Enter", "Tab"]);

/** A key going down as the guard reads it, before it knows whose it is. */
export interface ReadKey {
  /** The character it types, or the key's name. */
  key: string;
  /** When it was pressed, on the keys' own clock. */
  at: number;
  /** Pressed while another character key was held: a person's quick keys roll, a scanner's never do. */
  rolled: boolean;
  /**
   * A control character, or Ctrl and a character, unrolled and without Alt or Meta: a scanner sends a
   * group separator inside a code so, while a person's Ctrl is a command.
   */
  separator: boolean;
  /** Enter or Tab, unrolled: the suffix of a scan that has just been typed, else a person's own key. */
  suffix: boolean;
  /**
   * One character that a scanner may have typed. A scanner never holds a key down, nor types with a
   * modifier or through an input method.
   */
  character: boolean;
}

/** Reads every key of the page: what it is, and whether it rolled over one still held. */
export class KeyReader {
  private keysDown = new KeysDown();

  /** Reads a key going down; nothing for a modifier, which a scanner presses along with its characters. */
  press(event: KeyboardEvent): ReadKey | undefined {
    const { key, timeStamp: at } = event;
    if (MODIFIER_KEYS.has(key)) return undefined;
    const rolled = this.keysDown.press(event);
    const control = isControlCharacter(key) || (event.ctrlKey && key.length === 1);
    const modified = event.altKey || event.ctrlKey || event.metaKey;
    return {
      key,
      at,
      rolled,
      separator: control && !rolled && !event.altKey && !event.metaKey,
      suffix: SUFFIX_KEYS.has(key) && !rolled,
      character: key.length === 1 && !event.repeat && !event.isComposing && !modified,
    };
  }

  /** Reads a key coming up: when it went down, if that was seen. */
  release(event: KeyboardEvent): number | undefined {
    return this.keysDown.release(event);
  }

  /** The window lost the keyboard: whatever was held is let go unseen. */
  forget() {
    this.keysDown.forget();
  }
}

export function isControlCharacter(key: string): boolean {
  return key.length === 1 && (key.charCodeAt(0) < 0x20 || key.charCodeAt(0) === 0x7f);
}
