import { isObject, parseJson } from "./values";

const SENSITIVE_WORD =
  /fiscalbuyer|password|token|secret|credential|authorization|cookie|signature|key|certificate|verifier|proof|payload|email|phone|address|customer|displayname|cashier|note|prescription|patient|delivery|attachment|medical/;
const SENSITIVE_NAME = /^(ntn|cnic|media|nonce|name|pin|otp)$/;

const REPLACEMENTS: [RegExp, string][] = [
  [/-----BEGIN[\s\S]*?-----END[^\n]*?-----/g, "[REDACTED KEY]"],
  [/Bearer\s+[^\s"',}]+/gi, "Bearer [REDACTED]"],
  [/eyJ[\w-]+\.[\w-]+\.[\w-]+/g, "[REDACTED TOKEN]"],
  [
    /((?:password|token|secret|credential|privatekey)["']?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s,;}]+)/gi,
    "$1[REDACTED]",
  ],
  [/([?&][^=&#\s]+=)[^&#\s]+/g, "$1[REDACTED]"],
  [/\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b/gi, "[REDACTED EMAIL]"],
  [/\b\d{9,15}\b/g, "[REDACTED NUMBER]"],
];

/** A bounded copy of the value without secrets or personal data. Never throws. */
export function redactDebugDetail(value: unknown, depth = 0): unknown {
  if (depth > 6) return "[Depth limit]";
  if (value instanceof Error) return redactDebugDetail(value.message, depth + 1);
  if (typeof value === "string") return redactText(value, depth);
  if (Array.isArray(value)) return value.slice(0, 30).map((element) => redactDebugDetail(element, depth + 1));
  if (!isObject(value)) return value;

  const entries = Object.entries(value).slice(0, 40);
  return Object.fromEntries(
    entries.map(([key, entry]) => [
      key,
      isSensitive(key) ? "[REDACTED]" : redactDebugDetail(entry, depth + 1),
    ]),
  );
}

function isSensitive(key: string): boolean {
  const name = key.replace(/[_-]/g, "").toLowerCase();
  return SENSITIVE_WORD.test(name) || SENSITIVE_NAME.test(name);
}

function redactText(text: string, depth: number): unknown {
  if (text.length < 32_000) {
    const whole = /^\s*[[{]/.test(text) ? parseJson(text) : undefined;
    if (whole !== undefined) return redactDebugDetail(whole, depth + 1);

    const brace = text.indexOf("{");
    const details = brace >= 1 && brace < 120 ? parseJson(text.slice(brace)) : undefined;
    if (details !== undefined) {
      return { message: maskSecrets(text.slice(0, brace)), details: redactDebugDetail(details, depth + 1) };
    }
  }
  return maskSecrets(text).slice(0, 1200);
}

function maskSecrets(text: string): string {
  return REPLACEMENTS.reduce((masked, [pattern, mask]) => masked.replace(pattern, mask), text);
}
