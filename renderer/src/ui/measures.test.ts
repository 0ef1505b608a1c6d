import { expect, test } from "vitest";
import { unbrokenMeasures } from "./measures";

test("a measure stays on one line, and other spaces may still break", () => {
  const cases: [string, string][] = [
    ["Fresh Cream 200 g", "Fresh Cream 200\u00a0g"],
    ["Full Cream Milk 1.5 L", "Full Cream Milk 1.5\u00a0L"],
    ["Butter 200 g Salted", "Butter 200\u00a0g Salted"],
    ["Farm Eggs, Dozen", "Farm Eggs, Dozen"],
    ["Pack of 6 bottles", "Pack of 6 bottles"],
  ];
  for (const [name, shown] of cases) expect(unbrokenMeasures(name), name).toBe(shown);
});
