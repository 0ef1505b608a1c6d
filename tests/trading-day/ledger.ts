// What the cashiers saw happen, written down apart from anything that the counters or the cloud store.
import type { CompleteSaleInput } from "../../renderer/src/pricing";

export interface Units {
  productId: string;
  quantity: number;
}

export interface SeenRefund extends Units {
  sale: CompleteSaleInput;
  amount: number;
}

/** Sales, refunds and receivings are kept by their request ids. */
export class Ledger {
  readonly sales = new Map<string, CompleteSaleInput>();
  /** Sales that were refused, or given up with the cart still on the counter. */
  readonly unsold = new Set<string>();
  /** Sales that the cloud booked and their counter's books lost to a backup put back, and how they were sold. */
  readonly lostFromBooks = new Map<string, { billedOffline: boolean }>();
  /** Flagged sales that were settled during the day, before their counter was put back. */
  readonly settledConflicts = new Set<string>();
  readonly refunds = new Map<string, SeenRefund>();
  readonly receivings = new Map<string, Units>();
  readonly stockByRevision = new Map<string, string>();
  /** The shop sells on until it has made this many sales, also past the day's plan, for a fault that waits. */
  salesAwaited = 0;
  /** How often each other thing happened, for the day's summary. */
  readonly tally: Record<string, number> = {};

  count(what: string, times = 1) {
    this.tally[what] = (this.tally[what] ?? 0) + times;
  }

  summary() {
    const { sales, unsold, refunds, receivings, tally } = this;
    const sizes = Object.entries({ sales, unsold, refunds, receivings }).map(([name, all]) => [
      name,
      all.size,
    ]);
    return [...sizes, ...Object.entries(tally).sort()].map(([what, count]) => `${what}: ${count}`).join(", ");
  }
}

export const sum = (amounts: number[]) => amounts.reduce((total, amount) => total + amount, 0);

export const unitsOf = (productId: string, lines: Iterable<Units>) =>
  sum([...lines].map((line) => (line.productId === productId ? line.quantity : 0)));
