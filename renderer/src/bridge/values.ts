export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function objectOrEmpty(value: unknown): JsonObject {
  return isObject(value) ? value : {};
}

export function listOrEmpty<T = unknown>(value: unknown): T[] {
  return Array.isArray(value) ? value : [];
}

/** A text or a number as trimmed text; anything else is empty. */
export function textOrEmpty(value: unknown): string {
  return typeof value === "string" || typeof value === "number" ? String(value).trim() : "";
}

export function firstText(...values: unknown[]): string {
  return values.map(textOrEmpty).find(Boolean) ?? "";
}

/** The number in a value that is present, not empty and finite. */
export function optionalNumber(value: unknown): number | undefined {
  const text = textOrEmpty(value);
  return text && Number.isFinite(Number(text)) ? Number(text) : undefined;
}

export function numberOrZero(value: unknown): number {
  return optionalNumber(value) ?? 0;
}

/** The parsed value, or undefined when the text is not JSON. */
export function parseJson(text: string | null | undefined): unknown {
  try {
    return text ? JSON.parse(text) : undefined;
  } catch {
    return undefined;
  }
}

export function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export function sum<T>(items: readonly T[], amount: (item: T) => number): number {
  return items.reduce((total, item) => total + amount(item), 0);
}

export function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, high));
}

/** Whether one of the values contains the search text, ignoring case. A blank search matches. */
export function matchesSearch(search: string, values: unknown[]): boolean {
  const wanted = search.trim().toLowerCase();
  return !wanted || values.some((value) => textOrEmpty(value).toLowerCase().includes(wanted));
}

/** "1 item", "2 items". */
export function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

/** For failures that the caller has decided not to act on. */
export function ignore(): undefined {}

/** Returns a function that runs each job after the one before it has settled. */
export function createQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return <T>(job: () => T | Promise<T>): Promise<T> => {
    const result = tail.then(job);
    tail = result.catch(ignore);
    return result;
  };
}
