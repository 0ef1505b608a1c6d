import { errorText } from "../bridge/errors";
import type { CounterNotice } from "./state";

const FAILED: CounterNotice = {
  tone: "danger",
  message: "Shop stock could not be checked. Please retry. If this continues, reopen the register.",
};

/** The first whose signs occur in the failure's text applies. */
const KNOWN: (CounterNotice & { signs: string[] })[] = [
  {
    signs: ["API error 401", "Refresh token is not available", "Live auth token is not available"],
    tone: "danger",
    message: "Stock sync needs a valid sign-in. Sign in again while online, then retry.",
  },
  {
    signs: ["API error 403"],
    tone: "danger",
    message: "This account could not access shop stock. Ask the owner to check POS access, then retry.",
  },
  {
    signs: [
      "Counter stock download already running",
      "Shop stock is synchronizing before billing",
      "Shop stock must synchronize once before offline billing",
      "Shop counters are reconnecting",
      "Shop counters are choosing",
      "Leader is changing",
      "Counter is busy",
      "Counters are busy",
      "Counter network starting",
      "Local receipt verification pending",
    ],
    tone: "info",
    message: "Preparing shop stock. Billing will be ready shortly.",
  },
  {
    signs: ["belongs to another shop", "scope mismatch"],
    tone: "danger",
    message: "This counter is linked to a different shop. Check the signed-in store before billing.",
  },
  {
    signs: ["Counter setup is not ready", "Counter identity missing", "registered till"],
    tone: "danger",
    message: "Counter setup is not ready. Reopen the register while online.",
  },
  {
    signs: [
      "Counter connection unavailable",
      "Counter connection interrupted",
      "Another billing counter is reconnecting",
      "Network down",
      "Network disconnected",
      "connection refused",
      "timed out",
    ],
    tone: "info",
    message: "Counter connection interrupted. Retrying local stock verification…",
  },
];

/** What to tell the cashier when the shop's stock could not be read. */
export function counterConnectionMessage(error: unknown): CounterNotice {
  const text = errorText(error).toLowerCase();
  const { tone, message } =
    KNOWN.find(({ signs }) => signs.some((sign) => text.includes(sign.toLowerCase()))) ?? FAILED;
  return { tone, message };
}

export function isConnectionMessage(message: string): boolean {
  return [FAILED, ...KNOWN].some((notice) => notice.message === message);
}
