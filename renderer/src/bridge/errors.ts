import { isObject, parseJson } from "./values";

const GENERAL_FAILURE = "Could not complete the request. Please try again.";
const STATUS_MARK = /\b(?:API error|API status|HTTP(?: error)?)\s+(\d{3})(?!\d)\s*:?\s*/gi;
const TRANSPORT_FAILURE =
  /^(Network error|Failed to fetch|error sending request|API response error|API response could not be confirmed)/i;
const JSON_START = /^(\{|"|\[\s*("|\{|\]|null))/;

/** The text of an error object or of a rejected command; empty for anything else. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "";
}

/** The HTTP status that a text reports. Ports, ids and amounts with the same digits don't count. */
export function reportedStatus(text: string): number | undefined {
  const [mark] = text.matchAll(STATUS_MARK);
  return mark && Number(mark[1]);
}

/** Turns any failure into one sentence for the operator. */
export function friendlyErrorText(error: unknown, fallback = GENERAL_FAILURE): string {
  let text = errorText(error).trim();
  if (["", "null", "undefined", "[object Object]"].includes(text)) return fallback;
  const general = fallback || GENERAL_FAILURE;
  text = text.replace(/^(Error:\s*)+/i, "");

  const [mark] = text.matchAll(STATUS_MARK);
  const status = mark ? Number(mark[1]) : 0;
  if (status === 401) return "Your session has expired. Sign in again and retry.";
  if (status === 429) return "Too many requests. Wait a moment, then try again.";
  if (status >= 500) return general;
  if (mark) text = text.slice(mark.index + mark[0].length).trim();

  if (TRANSPORT_FAILURE.test(text)) return "Could not reach the server. Check your connection and try again.";
  if (JSON_START.test(text)) return messageInJson(text, general);
  return (
    text.replace(STATUS_MARK, "").trim() ||
    (status === 403 ? "You do not have permission for this action." : general)
  );
}

function messageInJson(text: string, general: string): string {
  const parsed = parseJson(text);
  const message = isObject(parsed) && "message" in parsed ? parsed.message : parsed;
  if (Array.isArray(message)) {
    const sentences = message.map((element) => friendlyErrorText(element, ""));
    return sentences.filter(Boolean).join(" ") || general;
  }
  return typeof message === "string" && message !== text ? friendlyErrorText(message, general) : general;
}
