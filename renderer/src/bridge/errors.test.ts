import { expect, test } from "vitest";
import { friendlyErrorText } from "./errors";

test.each([
  ["API error 401: anything", "Your session has expired. Sign in again and retry."],
  ["API error 503: stack trace", "fallback"],
  ['API error 409: {"message":"Already sold."}', "Already sold."],
  ['API error 400: {"message":["Name is missing.","Price is low."]}', "Name is missing. Price is low."],
  ["API error 400: {broken", "fallback"],
  ["API error 403:", "You do not have permission for this action."],
  ["HTTP 403 Ask the owner.", "Ask the owner."],
  [
    new Error("Error: Network error: dns"),
    "Could not reach the server. Check your connection and try again.",
  ],
  ["[SALE_PENDING] Retry.", "[SALE_PENDING] Retry."],
  ["null", "fallback"],
  [{}, "fallback"],
])("%s reads as %s", (error, sentence) => {
  expect(friendlyErrorText(error, "fallback")).toBe(sentence);
});
