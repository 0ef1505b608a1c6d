// A cashier at an open register of a headless counter: the commands that the page sends, with its own pricing.
import { randomUUID } from "node:crypto";
import {
  addProductLine,
  bindPolicyQuote,
  buildSaleInput,
  type CartLine,
  type CompleteSaleInput,
  checkoutBasket,
  computeCartTotals,
  type PaymentMethod,
  packagingConfigOf,
  type SaleDiscount,
  type StoreTax,
  selectRetailPackaging,
  selectStockUnits,
  setCartQuantity,
  stockUnitConfigOf,
  summarizeCartBasket,
  type UnitQuantities,
} from "../../renderer/src/pricing";
import type { Document } from "../../tools/cloud/state";
import type { Counter } from "./counter";
import { waitFor } from "./wait";

/** By SKU: base units, or how many of each of its units or packages. */
export type Basket = Record<string, number | UnitQuantities>;

export interface Payment {
  method?: PaymentMethod;
  /** Rupees off the whole sale. */
  discount?: number;
  tax?: StoreTax;
  /** The sale's id; a new one unless given. */
  requestId?: string;
}

const emptyCart = () => ({ attemptId: randomUUID(), items: [] });

/** It keeps nothing but its register session, so it goes on after a restart or a change of cashier. */
export class Shift {
  constructor(
    readonly counter: Counter,
    readonly session: Document,
  ) {}

  record(): Promise<Document> {
    return this.counter.call("pos_read_runtime_state");
  }

  /** Cart lines for the basket, priced from the counter's catalogue. */
  async lines(basket: Basket) {
    let lines: CartLine[] = [];
    for (const [sku, amount] of Object.entries(basket)) {
      const found: Document[] = await this.counter.call("pos_search_products", { query: sku });
      const product = found.find((candidate) => candidate.sku === sku);
      if (!product) throw new Error(`The counter has no product ${sku}`);
      lines = addProductLine(lines, product as never);
      const line = lines[lines.length - 1];
      const units = stockUnitConfigOf(line);
      const packaging = packagingConfigOf(line);
      if (typeof amount === "number") lines = setCartQuantity(lines, line.productId, amount);
      else if (units) Object.assign(line, selectStockUnits(units, amount));
      else if (packaging) Object.assign(line, selectRetailPackaging(packaging, amount));
    }
    return lines;
  }

  /** Makes the cart hold just this basket, in one audited edit, and gives the cart. */
  async scan(basket: Basket) {
    const items = await this.lines(basket);
    return this.audit({ items }, summarizeCartBasket({ items }));
  }

  /** Puts the basket on the counter as a new attempt, and gives the input of `pos_complete_sale`. */
  async checkout(
    basket: Basket,
    { method = "CASH", discount = 0, tax, requestId = randomUUID() }: Payment = {},
  ) {
    const items = await this.lines(basket);
    const reduction: SaleDiscount = { type: "FIXED", value: discount, reason: "Regular customer" };
    const totals = computeCartTotals(items, discount ? reduction : null, tax);
    const sale = await bindPolicyQuote({
      requestId,
      paymentMethod: method,
      cashReceived: method === "CASH" ? totals.grandTotal : 0,
      change: 0,
      items,
      totals,
      policyStoreTax: tax,
      ...(method === "CREDIT" && { customerName: "Noor Fatima", customerPhone: "+923005550199" }),
      registerId: this.session.registerId,
      sessionId: this.session.id,
      cashier: this.session.cashier,
      counter: this.session.registerName,
    });
    const cart = await this.audit({ attemptId: sale.requestId, items: sale.items }, checkoutBasket(sale));
    // As the page does, it sells under the session and attempt that the counter keeps for the cart.
    return buildSaleInput({ ...sale, requestId: cart.attemptId, activitySessionId: cart.activitySessionId });
  }

  /** Completes the sale and moves on to an empty cart. */
  async complete(input: CompleteSaleInput): Promise<Document> {
    const result = await this.counter.call("pos_complete_sale", { input });
    await this.save({ ...(await this.record()), currentSale: emptyCart() });
    return result;
  }

  /** Sells the basket, and gives the sale's id. */
  async sell(basket: Basket, payment: Payment = {}): Promise<string> {
    return (await this.complete(await this.checkout(basket, payment))).saleId;
  }

  /** Holds the cart on the counter, and gives the held sale's id. */
  async hold() {
    const id = `HELD-${randomUUID()}`;
    const { currentSale } = await this.record();
    await this.transition("HOLD", id, { ...currentSale, id, createdAt: new Date().toISOString() });
    return id;
  }

  async transition(action: string, id: string, payload: Document | null = null): Promise<Document> {
    const expectedRevision = (await this.record()).recoveryRevision ?? 0;
    return this.counter.call("pos_transition_held_sale", { action, id, payload, expectedRevision });
  }

  /** Quotes a return of base units by SKU, back into stock, and gives its draft for `pos_record_refund`. */
  async prepareRefund(saleId: string, units: Record<string, number>): Promise<Document> {
    const sales: Document[] = await this.counter.call("pos_list_local_sales");
    const sold: Document[] = sales.find((sale) => sale.saleId === saleId)?.items ?? [];
    const lines = sold
      .filter(({ sku }) => sku in units)
      .map((line) => ({ ...line, returnQuantity: units[line.sku] }));
    const quote = await this.counter.call("pos_quote_refund", { saleId, items: lines });
    const items = lines.map((line, index) => ({ ...line, ...quote.items[index] }));
    const payload = { ...quote, saleId, items, restock: true, reason: "Customer return" };
    return this.counter.call("pos_prepare_refund", { payload });
  }

  /** Prepares, records and acknowledges a return, and gives its draft. */
  async refund(saleId: string, units: Record<string, number>) {
    const payload = await this.prepareRefund(saleId, units);
    const id = await this.counter.call("pos_record_refund", { payload });
    await this.counter.call("pos_ack_refund", { id });
    return payload;
  }

  summary(): Promise<Document> {
    const { id: sessionId, openingCash } = this.session;
    return this.counter.call("pos_register_close_summary", { sessionId, openingCash });
  }

  /** Closes the register with this much more cash than expected. */
  async close(variance = 0) {
    const { expectedCash } = await this.summary();
    const input = {
      sessionId: this.session.id,
      closingCash: expectedCash + variance,
      expectedCash,
      variance,
    };
    await this.counter.call("pos_close_register", { input });
  }

  /** Waits until the cloud has confirmed every sale of this counter. */
  waitForUploads() {
    const unsynced = "SELECT count(*) FROM sales WHERE sync_state<>'SYNCED'";
    return waitFor("the sales to be synced", () => this.counter.value(unsynced) === 0);
  }

  /** Waits until the cloud has acknowledged all cashier activity. */
  waitForActivity() {
    const waiting = "SELECT count(*) FROM desktop_activity_delivery WHERE acknowledged=0";
    return waitFor("the activity to be delivered", () => this.counter.value(waiting) === 0);
  }

  save(payload: Document) {
    return this.counter.call("pos_write_runtime_state", { input: { payload } });
  }

  private async audit(changes: Document, basket: Document): Promise<Document> {
    const { currentSale, recoveryRevision: expectedRevision = 0 } = await this.record();
    const edit = { next: { ...currentSale, ...changes }, basket, expectedRevision, eventId: randomUUID() };
    return (await this.counter.call("pos_audit_cart", edit)).currentSale;
  }
}

/** Opens a register (the first by name, unless another is given by position) of a signed-in counter. */
export async function openShift(
  counter: Counter,
  { register = 0, openingCash = 2000, waitForStock = true } = {},
) {
  const { id: registerId, storeId, name } = (await counter.call("pos_list_registers"))[register];
  const { displayName: cashier } = await counter.call("pos_read_auth_session");
  const input = { registerId, storeId, registerName: name, cashier, openingCash };
  const shift = new Shift(counter, await counter.call("pos_open_register", { input }));
  await shift.save({ ...(await shift.record()), registerSession: shift.session, currentSale: emptyCart() });
  if (waitForStock) await waitFor("the shop's stock", () => counter.call("pos_lan_stock"));
  return shift;
}
