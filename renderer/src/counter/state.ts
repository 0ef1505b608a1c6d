import { errorText } from "../bridge/errors";
import { createStore } from "../bridge/store";
import type { StockMap } from "../commands/catalog";
import type { CartLine, QuoteConflict } from "../pricing";
import type { CurrentSale } from "../state/types";

const SUCCESS_SHOWN_MS = 2600;

export interface CounterNotice {
  tone: "success" | "info" | "danger";
  message: string;
}

export type CounterDialog =
  | { kind: "find"; scanned?: string; scan?: number }
  | { kind: "clear" | "discount" | "credit" | "refund" | "held" }
  | { kind: "details" | "batches"; line: CartLine }
  | { kind: "quote"; conflict: QuoteConflict; sale: CurrentSale };

/** What the counter knows besides the sale itself. None of it is saved. */
interface CounterState {
  notice: CounterNotice;
  dialog: CounterDialog | null;
  stockMap: StockMap | null;
  stockError: boolean;
  /** The lines that the last stock conflict named. */
  shortageIds: string[];
  /** The line last added to; a new object each time, so that adding the same product again counts. */
  recentItem: { productId: string } | null;
  paymentError: string;
  heldTransitionBusy: boolean;
  /** A scan is waiting for its product. */
  lookupRunning: boolean;
  completing: boolean;
}

export const NO_NOTICE: CounterNotice = { tone: "info", message: "" };

const FRESH_SCREEN = {
  notice: NO_NOTICE,
  dialog: null,
  stockMap: null,
  stockError: false,
  shortageIds: [],
  recentItem: null,
  paymentError: "",
};

export const counter = createStore<CounterState>({
  ...FRESH_SCREEN,
  heldTransitionBusy: false,
  lookupRunning: false,
  completing: false,
});

/** Forgets what the screen showed. Work that is still running keeps its marks. */
export function resetCounterScreen() {
  counter.update(FRESH_SCREEN);
  endScansNoLongerShown();
}

export function showNotice(tone: CounterNotice["tone"], message: string) {
  const notice = { tone, message };
  counter.update({ notice });
  if (tone === "success")
    setTimeout(() => counter.get().notice === notice && dismissNotice(), SUCCESS_SHOWN_MS);
}

export function dismissNotice() {
  counter.update({ notice: NO_NOTICE });
}

/** The notice that came with the error goes with it. */
export function clearPaymentError() {
  if (counter.get().paymentError) counter.update({ paymentError: "", notice: NO_NOTICE });
}

export function openDialog(dialog: CounterDialog) {
  counter.update({ dialog });
  endScansNoLongerShown();
}

export function closeDialog() {
  counter.update({ dialog: null });
  endScansNoLongerShown();
}

let scans = 0;
const scansShown = new Map<number, () => void>();

/**
 * Finds a scanned code in a Find Item of its own, as if the scanner had been the first to reach it.
 * The promise settles once the code has found its product, or its Find Item has gone: the next scan
 * waits until then.
 */
export function findScanned(scanned: string): Promise<void> {
  const scan = ++scans;
  const shown = new Promise<void>((done) => scansShown.set(scan, done));
  openDialog({ kind: "find", scanned, scan });
  return shown;
}

/** The scanned code of this Find Item has found its product: the next scan may come. */
export function scanDealtWith(scan: number | undefined) {
  if (scan === undefined) return;
  scansShown.get(scan)?.();
  scansShown.delete(scan);
}

function endScansNoLongerShown() {
  const { dialog } = counter.get();
  const shown = dialog?.kind === "find" ? dialog.scan : undefined;
  for (const scan of scansShown.keys()) if (scan !== shown) scanDealtWith(scan);
}

/** Stops an action with a remark that is not the operator's fault: "wait a moment". */
export class Hint extends Error {}

export function showFailure(error: unknown) {
  showNotice(error instanceof Hint ? "info" : "danger", errorText(error));
}

/** Runs an action of the operator's; whatever stops it becomes the notice. Returns whether it ran through. */
export function attempt(action: () => void): boolean {
  try {
    action();
    return true;
  } catch (error) {
    showFailure(error);
    return false;
  }
}
