import { expect, test } from "vitest";
import { BRIMVALE_SIGNATURE, readableTextColor } from "./palette";

test("text is softened only while it stays readable", () => {
  expect(readableTextColor(BRIMVALE_SIGNATURE)).toBe("#3c414d");
  expect(readableTextColor({ ...BRIMVALE_SIGNATURE, text: "#999999" })).toBe("#999999");
});
