import { errorText } from "../bridge/errors";
import { isObject, parseJson } from "../bridge/values";
import { inPolicyKeyOrder } from "./item-policy";
import type { PolicyQuote } from "./types";

/** The cloud's own totals for a cart, with the digest that a sale at those totals must carry. */
export interface QuoteConflict {
  expectedPolicyQuote: string;
  quote: PolicyQuote;
}

export const TOTAL_KEYS = ["subtotal", "discountTotal", "taxAmount", "grandTotal"] as const;

/** The native side sorts keys, but a digest is taken over this order. Apply it to every received quote. */
export function inQuoteKeyOrder(quote: PolicyQuote): PolicyQuote {
  const { version, subtotal, discountTotal, taxAmount, grandTotal } = quote;
  const items = quote.items.map(
    ({ productId, quantity, gross, itemDiscount, invoiceDiscount, tax, policy }) => ({
      productId,
      quantity,
      gross,
      itemDiscount,
      invoiceDiscount,
      tax,
      policy: policy ? inPolicyKeyOrder(policy) : null,
    }),
  );
  return { version, subtotal, discountTotal, taxAmount, grandTotal, items };
}

function isQuote(value: unknown): value is PolicyQuote {
  return (
    isObject(value) &&
    value.version === 1 &&
    Array.isArray(value.items) &&
    value.items.every(isObject) &&
    TOTAL_KEYS.every((key) => typeof value[key] === "string" && /^\d+\.\d{2}$/.test(value[key]))
  );
}

export function parsePolicyQuote(text: string | undefined): PolicyQuote | undefined {
  const value = parseJson(text);
  return isQuote(value) ? inQuoteKeyOrder(value) : undefined;
}

/** The lowercase hex SHA-256 of the value's JSON text. */
export async function policyQuoteDigest(value: unknown): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(JSON.stringify(value)));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/** Finds the cloud's quote in a failure, however its JSON was wrapped in other texts on the way. */
export function findPolicyQuoteRequired(error: unknown, depth = 0): QuoteConflict | undefined {
  if (depth > 6) return undefined;
  if (isObject(error) && error.code === "ITEM_POLICY_QUOTE_REQUIRED") {
    const { expectedPolicyQuote, quote } = error;
    if (
      typeof expectedPolicyQuote === "string" &&
      /^[a-f0-9]{64}$/.test(expectedPolicyQuote) &&
      isQuote(quote)
    ) {
      return { expectedPolicyQuote, quote: inQuoteKeyOrder(quote) };
    }
  }
  const text = errorText(error);
  for (const inner of text
    ? jsonSpans(text)
    : Object.values(typeof error === "object" ? (error ?? {}) : {})) {
    const found = findPolicyQuoteRequired(inner, depth + 1);
    if (found) return found;
  }
}

/** The outermost JSON objects inside a text. */
function* jsonSpans(text: string): Generator<unknown> {
  if (!text.includes("ITEM_POLICY_QUOTE_REQUIRED")) return;
  for (let start = text.indexOf("{"); start >= 0; start = text.indexOf("{", start + 1)) {
    for (let end = text.lastIndexOf("}"); end > start; end = text.lastIndexOf("}", end - 1)) {
      const value = parseJson(text.slice(start, end + 1));
      if (value === undefined) continue;
      yield value;
      start = end;
    }
  }
}
