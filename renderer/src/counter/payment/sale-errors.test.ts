import { expect, test } from "vitest";
import { saleErrorText } from "./sale-errors";

test.each([
  ["API error 422: Invalid fiscal buyer CNIC", /^Invalid fiscal buyer CNIC$/],
  ["API error 409: duplicate", /^Stock changed on another counter/],
  ["Counter at port 40912 refused Rs 409", /^Counter at port/],
  ["INSUFFICIENT_COORDINATOR_STOCK: available 1, requested 2", /adjust the red items/],
  ["API error 409: STOCK_UNIT_VERSION_CONFLICT", /^Stock units changed/],
  ["Shop stock is synchronizing before billing", /^Stock is still loading/],
])("%s is told as %s", (error, sentence) => {
  expect(saleErrorText(error)).toMatch(sentence);
});
