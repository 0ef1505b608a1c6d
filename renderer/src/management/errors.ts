import { errorText, friendlyErrorText } from "../bridge/errors";

/** Why a product or inventory list could not be loaded. */
export function inventoryLoadErrorText(error: unknown): string {
  const text = errorText(error);
  if (/\bAPI error 403\b|permission required|do not have permission/i.test(text)) {
    return "You do not have permission to view products. Ask the store owner to enable Products access for your account, then sign in again.";
  }
  if (/\bAPI error 401\b|no live token|sign in online/i.test(text)) {
    return "Your session has expired. Sign in online again to load inventory.";
  }
  if (/network|offline|timed? out|connection|dns/i.test(text)) {
    return "Unable to connect. Check your internet connection and refresh inventory.";
  }
  return "Inventory could not be loaded. Refresh and try again.";
}

/** A picker's failure, unless it reads like a server's internals. */
export function actionErrorText(error: unknown): string {
  const text = friendlyErrorText(error, "");
  const technical = /[\r\n]|prisma|sql|stack|trace|_next|<script|\b(401|403|404|500)\b|API error|exception/i;
  return !text || text.length > 280 || technical.test(text)
    ? "Could not complete this action. Check your connection and try again."
    : text;
}

export function refuseUnless(condition: unknown, message: string): asserts condition {
  if (!condition) throw new Error(message);
}
