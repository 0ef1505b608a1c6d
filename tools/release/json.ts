// A JSON reader for the files that a maker edits by hand: it says where reading stopped as an editor counts
// lines and columns, and refuses a key given twice, which JSON.parse would read by its last value.

/** A place in the text: line and column count from 1, a column in characters. */
export interface Place {
  line: number;
  column: number;
}

export class JsonTextError extends Error {
  constructor(
    readonly reason: string,
    readonly place: Place,
  ) {
    super(`${reason} at line ${place.line}, column ${place.column}`);
  }
}

/** An object's key that came twice, and where it came each time. */
export class RepeatedKeyError extends Error {
  constructor(
    readonly key: string,
    readonly first: Place,
    readonly again: Place,
  ) {
    super(`${JSON.stringify(key)} is given twice, at line ${first.line} and at line ${again.line}`);
  }
}

const WHITESPACE = new Set([" ", "\t", "\n", "\r"]);
const ESCAPES: Record<string, string> = {
  '"': '"',
  "\\": "\\",
  "/": "/",
  b: "\b",
  f: "\f",
  n: "\n",
  r: "\r",
  t: "\t",
};
const NUMBER = /-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/y;

class Reader {
  private at = 0;

  constructor(private readonly text: string) {}

  document(): unknown {
    this.skipWhitespace();
    const value = this.value();
    this.skipWhitespace();
    if (this.at < this.text.length) this.fail("Unexpected text after the value");
    return value;
  }

  placeOf(index: number): Place {
    const before = this.text.slice(0, index);
    const lineStart = before.lastIndexOf("\n") + 1;
    return { line: before.split("\n").length, column: [...before.slice(lineStart)].length + 1 };
  }

  private fail(reason: string, index = this.at): never {
    throw new JsonTextError(reason, this.placeOf(index));
  }

  private unexpected(): never {
    if (this.at >= this.text.length) this.fail("Unexpected end of the text");
    const character = String.fromCodePoint(this.text.codePointAt(this.at) ?? 0);
    const shown = /^[\p{L}\p{N}\p{P}\p{S}]$/u.test(character)
      ? `"${character}"`
      : `U+${character.codePointAt(0)?.toString(16).toUpperCase().padStart(4, "0")}`;
    this.fail(`Unexpected character ${shown}`);
  }

  private skipWhitespace() {
    while (WHITESPACE.has(this.text[this.at])) this.at++;
  }

  private expect(character: string) {
    this.skipWhitespace();
    if (this.text[this.at] !== character) this.unexpected();
    this.at++;
  }

  private value(): unknown {
    this.skipWhitespace();
    const character = this.text[this.at];
    if (character === "{") return this.object();
    if (character === "[") return this.array();
    if (character === '"') return this.string();
    for (const [word, value] of [
      ["true", true],
      ["false", false],
      ["null", null],
    ] as const) {
      if (this.text.startsWith(word, this.at)) {
        this.at += word.length;
        return value;
      }
    }
    NUMBER.lastIndex = this.at;
    const number = NUMBER.exec(this.text);
    if (!number) this.unexpected();
    this.at += number[0].length;
    return Number(number[0]);
  }

  private object() {
    const object: Record<string, unknown> = {};
    const places = new Map<string, Place>();
    this.at++;
    this.skipWhitespace();
    if (this.text[this.at] === "}") {
      this.at++;
      return object;
    }
    for (;;) {
      this.skipWhitespace();
      if (this.text[this.at] !== '"') this.unexpected();
      const place = this.placeOf(this.at);
      const key = this.string();
      const first = places.get(key);
      if (first) throw new RepeatedKeyError(key, first, place);
      places.set(key, place);
      this.expect(":");
      Object.defineProperty(object, key, { value: this.value(), enumerable: true, writable: true });
      this.skipWhitespace();
      if (this.text[this.at] === "}") {
        this.at++;
        return object;
      }
      this.expect(",");
    }
  }

  private array() {
    const array: unknown[] = [];
    this.at++;
    this.skipWhitespace();
    if (this.text[this.at] === "]") {
      this.at++;
      return array;
    }
    for (;;) {
      array.push(this.value());
      this.skipWhitespace();
      if (this.text[this.at] === "]") {
        this.at++;
        return array;
      }
      this.expect(",");
    }
  }

  private string() {
    let text = "";
    this.at++;
    for (;;) {
      const character = this.text[this.at];
      if (character === undefined) this.fail("Unexpected end of the text inside a string");
      if (character === '"') break;
      if (character < " ") this.fail("A control character inside a string must be written as an escape");
      if (character === "\\") {
        const escaped = this.text[this.at + 1];
        if (escaped === "u") {
          const digits = this.text.slice(this.at + 2, this.at + 6);
          if (!/^[0-9a-fA-F]{4}$/.test(digits)) this.fail("A \\u escape needs four hexadecimal digits");
          text += String.fromCharCode(Number.parseInt(digits, 16));
          this.at += 6;
          continue;
        }
        if (!(escaped in ESCAPES)) this.fail("Unknown escape in a string");
        text += ESCAPES[escaped];
        this.at += 2;
        continue;
      }
      text += character;
      this.at++;
    }
    this.at++;
    return text;
  }
}

/** Reads the text as one JSON value; throws JsonTextError or RepeatedKeyError. */
export function parseJson(text: string): unknown {
  return new Reader(text).document();
}
