import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Dice } from "../trading-day/dice";

/** Marks a number that is too exact for JavaScript; `withExactNumbers` puts it back into the JSON text. */
const EXACT = "exact-number:";
export const withExactNumbers = (json: string) =>
  json.replaceAll(new RegExp(`"${EXACT}(-?\\d+)"`, "g"), "$1");

const ODD_VALUES: unknown[] = JSON.parse(
  readFileSync(join(import.meta.dirname, "odd-values.json"), "utf8").replaceAll(
    /(?<=\s)-?\d{17,}/g,
    `"${EXACT}$&"`,
  ),
);

type Holder = Record<string, unknown>;

function placesIn(holder: Holder): [Holder, string][] {
  return Object.entries(holder).flatMap(([key, value]) => [
    [holder, key] as [Holder, string],
    ...(typeof value === "object" && value !== null ? placesIn(value as Holder) : []),
  ]);
}

const isNumber = (value: unknown) => typeof value === "number" || String(value).startsWith(EXACT);

/** A copy of the value with a few places changed. */
export function mutate(value: unknown, dice: Dice) {
  const root = { value: structuredClone(value) };
  for (let changes = dice.pick([1, 1, 2, 3]); changes > 0; changes--) {
    const places = placesIn(root);
    const [holder, key] = dice.pick(places);
    const old = holder[key];
    // A value of the same kind gets past the reader, to the code that uses it.
    const alike = ODD_VALUES.filter(
      (odd) => typeof odd !== "object" && isNumber(odd) === (typeof old === "number"),
    );
    const [otherHolder, otherKey] = dice.pick(places);
    const twice = Array.isArray(old) ? [...old, ...old] : undefined;
    holder[key] = structuredClone(
      dice.pick(!dice.oneIn(3) ? alike : [dice.pick(ODD_VALUES), otherHolder[otherKey], twice]),
    );
  }
  return root.value;
}
