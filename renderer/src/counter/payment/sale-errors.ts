import { errorText, reportedStatus } from "../../bridge/errors";

const PENDING_MARK = "[SALE_PENDING]";

const SENTENCES: [RegExp, string][] = [
  [
    /ITEM_POLICY_QUOTE_REQUIRED/i,
    "Item policies changed. Review and confirm the exact totals before completing this sale.",
  ],
  [
    /ITEM_POLICY_CHANGED/i,
    "Item policy changed. Sync and review this item before retrying. The displayed total has not been charged.",
  ],
  [
    /UNIT_PRICE_CONFIRMATION_REQUIRED/i,
    "Item pricing changed. Sync, reopen item details and review the exact total before retrying. No automatic price change was made.",
  ],
  [
    /STOCK_UNIT_VERSION_CONFLICT|STOCK_UNITS_NOT_CONFIGURED|unit configuration changed|stock unit version changed/i,
    "Stock units changed or are not configured. Sync, reopen item details and reselect quantities before retrying.",
  ],
  [
    /^SALE_ID_UNCONFIRMED\b/,
    "The cloud has not confirmed this sale's number since the counter started. Press Complete Sale again to sell it under a new number.",
  ],
  [
    /^SALE_ID_TAKEN\b/,
    "This sale's number already belongs to another sale of the shop. Press Complete Sale again to sell it under a new number.",
  ],
  [
    /INSUFFICIENT_COORDINATOR_STOCK|INSUFFICIENT_STOCK|insufficient stock|stock changed/i,
    "Stock changed while you were billing. Another counter may have sold them. Please adjust the red items below to continue.",
  ],
];

// How the stock authority's refusals begin. They are listed, not inferred, because a new request id
// after a failure of any other kind could charge a sale twice. A refusal that is missing here keeps the
// id, and the counter mesh answers that id with the same refusal until the cart is cleared.
const FINAL_REFUSALS = [
  /^(INVALID_|INSUFFICIENT_|BATCH_EXPIRED|STOCK_NOT_MANAGED|STOCK_UNIT|ITEM_POLICY_|UNIT_PRICE_)/,
  /^SALE_(FINGERPRINT|STOCK|ID)_/,
  /^(DEVICE_(NOT_PAIRED|REGISTER_CONFLICT)|COORDINATOR_(NOT_INITIALIZED|SCOPE_MISMATCH))$/,
  /^(REQUEST_(CANCELLED|NOT_AUTHORIZED)|EMPTY_AUTHORITY_SNAPSHOT)$/,
  /^(Replicated state application failed: |Counter store mismatch$|Sale request (needs a durable UUID|identity mismatch)$)/,
  /^(Invalid (sale|batch|policy|saved|selected|stock unit|unit)|Unsupported (saved|unit)|Unknown selected)/,
  /^(Item|This item|Batch quantities|Base unit|Unit|Retail|Saved|Missing saved|Stock (unit|overflow)) ?/,
  /^(Select|Selected|Supported base-unit|Sync (and review|store)|Refresh and verify|Sale register does not) /,
  /^API error 409:.*["']code["']\s*:\s*["']INSUFFICIENT_STOCK["']/s,
];

/** The sale may or may not have been charged; only a retry under the same request id can tell. */
export function isPendingSaleError(error: unknown): boolean {
  return errorText(error).includes(PENDING_MARK);
}

/** The sale was refused with nothing claimed, so the corrected cart is a new sale. */
export function needsNewAttemptId(error: unknown): boolean {
  return !isPendingSaleError(error) && FINAL_REFUSALS.some((opening) => opening.test(errorText(error)));
}

export function isStockConflictError(text: string): boolean {
  if (/stock_unit|unit configuration|unit version/i.test(text)) return false;
  const named =
    /insufficient_coordinator_stock|insufficient[_ ]stock|stock changed|inventory is not available/i;
  return reportedStatus(text) === 409 || named.test(text);
}

/** The product changed in the cloud, so a sync brings what the sale needs. */
export function isOutdatedProductError(text: string): boolean {
  return /ITEM_POLICY_|UNIT_PRICE_CONFIRMATION_REQUIRED|STOCK_UNIT_VERSION_CONFLICT|unit configuration changed|stock unit version changed/i.test(
    text,
  );
}

export function saleErrorText(error: unknown): string {
  const text = errorText(error) || "Sale could not be completed.";
  const stockLoading =
    /Shop stock (is synchronizing before billing|must synchronize once before offline billing)/i;
  if (!isPendingSaleError(text) && stockLoading.test(text)) {
    return "Stock is still loading on this counter. Check its internet connection and retry shortly.";
  }
  const known = SENTENCES.find(([sign]) => sign.test(text));
  if (known) return known[1];
  if (isStockConflictError(text))
    return "Stock changed on another counter. Refresh inventory and adjust quantity.";
  return text.replace(/^API error \d+:\s*/i, "").replace(`${PENDING_MARK} `, "");
}
