import { expect, test } from "vitest";
import { needsNewAttemptId, saleErrorText } from "./sale-errors";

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

test.each([
  ["INSUFFICIENT_COORDINATOR_STOCK: available 1, requested 2", true],
  ["DEVICE_NOT_PAIRED", true],
  ["DEVICE_REGISTER_CONFLICT", true],
  ["COORDINATOR_NOT_INITIALIZED", true],
  ["COORDINATOR_SCOPE_MISMATCH", true],
  ["REQUEST_NOT_AUTHORIZED", true],
  ["REQUEST_CANCELLED", true],
  ["EMPTY_AUTHORITY_SNAPSHOT", true],
  ["Replicated state application failed: UNIQUE constraint failed: coordinator_outbox.receipt_no", true],
  ["Item archived or unavailable on coordinator.", true],
  [
    "[SALE_PENDING] Sale verification pending. Retry Complete Sale before changing or holding this sale. DEVICE_NOT_PAIRED",
    false,
  ],
  ["IDEMPOTENCY_KEY_CONFLICT", false],
  ["SALE_ID_TAKEN: The shop already holds another sale under this sale's number.", true],
  [
    "SALE_ID_UNCONFIRMED: The cloud has not confirmed yet that this cart's sale number is still this counter's.",
    true,
  ],
  ["Network error: connection refused", false],
  ["Coordinator unavailable or certificate could not be verified: timed out", false],
  ["DEVICE_NOT_PAIRED_YET", false],
])("after %s a new request id is %s", (error, renewed) => {
  expect(needsNewAttemptId(error)).toBe(renewed);
});
