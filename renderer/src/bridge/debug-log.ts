import { redactDebugDetail } from "./redact";

export const DEBUG_RECORD_LIMIT = 200;
const STORAGE_KEY = "brimvaleDebug";

const records: string[] = [];
const recordListeners = new Set<(text: string) => void>();
const modeListeners = new Set<(enabled: boolean) => void>();

export function isDebugEnabled(): boolean {
  const stored = localStorage.getItem(STORAGE_KEY);
  if (stored === "false") return false;
  return stored === "true" || new URLSearchParams(location.search).get("debug") === "true";
}

export function setDebugEnabled(enabled: boolean) {
  localStorage.setItem(STORAGE_KEY, String(enabled));
  for (const listener of modeListeners) listener(enabled);
}

export function toggleDebug(): boolean {
  const enabled = !isDebugEnabled();
  setDebugEnabled(enabled);
  return enabled;
}

/** Calls the listener now and at every change. */
export function subscribeDebugMode(listener: (enabled: boolean) => void): () => void {
  modeListeners.add(listener);
  listener(isDebugEnabled());
  return () => void modeListeners.delete(listener);
}

/** Calls the listener with every stored record, then with each new one. */
export function subscribeDebugRecords(listener: (text: string) => void): () => void {
  recordListeners.add(listener);
  for (const text of records) listener(text);
  return () => void recordListeners.delete(listener);
}

export function debugText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  try {
    return JSON.stringify(value, null, 2) ?? String(value);
  } catch {
    return String(value);
  }
}

export function debugHeading(event: string): string {
  return `[${new Date().toLocaleTimeString()}] ${event}`;
}

/** Records an event with its redacted detail while debug mode is on. */
export function debugRecord(event: string, detail?: unknown) {
  if (!isDebugEnabled()) return;
  const redacted = redactDebugDetail(detail);
  const text = debugHeading(event) + (detail === undefined ? "" : `\n${debugText(redacted).slice(0, 8000)}`);
  records.push(text);
  if (records.length > DEBUG_RECORD_LIMIT) records.shift();
  for (const listener of recordListeners) listener(text);
  console.debug(`[POS DEBUG] ${event}`, redacted);
}
