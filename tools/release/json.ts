// A JSON reader for the files that a maker edits by hand: it says where reading stopped as an editor counts
// lines and columns, and refuses a key given twice, which JSON.parse would read by its last value. The
// library's scanner finds the place; JSON.parse reads a text that it found whole.
import { type ParseError, printParseErrorCode, visit } from "jsonc-parser";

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

/** Line and column of a place in the text, counted in characters as an editor counts them. */
function placeOf(text: string, index: number): Place {
  const before = text.slice(0, index);
  const lineStart = before.lastIndexOf("\n") + 1;
  return { line: before.split("\n").length, column: [...before.slice(lineStart)].length + 1 };
}

function characterAt(text: string, index: number) {
  if (index >= text.length) return "Unexpected end of the text";
  const character = String.fromCodePoint(text.codePointAt(index) ?? 0);
  const shown = /^[\p{L}\p{N}\p{P}\p{S}]$/u.test(character)
    ? `"${character}"`
    : `U+${character.codePointAt(0)?.toString(16).toUpperCase().padStart(4, "0")}`;
  return `Unexpected character ${shown}`;
}

/** What the scanner stopped at, in words, and where. */
function describe(text: string, { error, offset, length }: ParseError): [string, number] {
  const token = text.slice(offset, offset + length);
  switch (printParseErrorCode(error)) {
    case "EndOfFileExpected":
      return ["Unexpected text after the value", offset];
    case "UnexpectedEndOfString":
      return ["Unexpected end of the text inside a string", offset + length];
    case "InvalidEscapeCharacter":
      return ["Unknown escape in a string", offset + token.search(/\\[^"\\/bfnrtu]/)];
    case "InvalidUnicode":
      return ["A \\u escape needs four hexadecimal digits", offset + Math.max(token.indexOf("\\u"), 0)];
    case "InvalidCharacter":
      return ["A control character inside a string must be written as an escape", offset];
    default:
      return [characterAt(text, offset), offset];
  }
}

/** Reads the text as one JSON value; throws JsonTextError or RepeatedKeyError. */
export function parseJson(text: string): unknown {
  const keys: Map<string, Place>[] = [];
  let failure: Error | undefined;
  const fail = (error: Error) => {
    failure ??= error;
  };
  visit(
    text,
    {
      onObjectBegin: () => void keys.push(new Map()),
      onObjectEnd: () => void keys.pop(),
      onObjectProperty: (key, offset) => {
        const place = placeOf(text, offset);
        const seen = keys.at(-1);
        const first = seen?.get(key);
        if (first) fail(new RepeatedKeyError(key, first, place));
        seen?.set(key, place);
      },
      onError: (error, offset, length) => {
        const [reason, at] = describe(text, { error, offset, length });
        fail(new JsonTextError(reason, placeOf(text, at)));
      },
    },
    { disallowComments: true, allowTrailingComma: false, allowEmptyContent: false },
  );
  if (failure) throw failure;
  return JSON.parse(text);
}
