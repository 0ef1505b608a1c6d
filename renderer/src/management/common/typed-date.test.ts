import { expect, test } from "vitest";
import { isPossibleDate, shownDate, typedDateValue } from "./typed-date";

function type(keys: string) {
  const press = (value: string, key: string) =>
    isPossibleDate(shownDate(value) + key) ? typedDateValue(shownDate(value) + key) : value;
  return [...keys].reduce(press, "");
}

test.for([
  ["02292024", "2024-02-29"],
  ["02292023", "02/29/202"],
  ["13", "1"],
  ["0230", "02/3"],
  ["1x2/31/20269", "2026-12-31"],
])("typing %s gives %s", ([keys, value]) => {
  expect(type(keys)).toBe(value);
});
