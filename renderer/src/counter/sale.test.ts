import { beforeEach, expect, test } from "vitest";
import { computePolicyQuote } from "../pricing";
import { currentSale, flushRuntimeState, restoreRuntimeState, updateRuntime } from "../state/runtime";
import type { CurrentSale, HeldSale } from "../state/types";
import { installFakeShell, storedStateAnswers } from "../testing/fake-shell";
import { product } from "../testing/products";
import { holdCurrentSale } from "./held-sales";
import {
  addProductToSale,
  askToClearSale,
  changeQuantity,
  changeSale,
  choosePaymentMethod,
  removeFromSale,
} from "./sale";
import { counter } from "./state";

let shell: ReturnType<typeof installFakeShell>;
const tea = product("tea", 100, { saleDiscountPercent: "10.00" });
const milk = product("milk", 50);

beforeEach(async () => {
  shell = installFakeShell(storedStateAnswers({ document: null }));
  await restoreRuntimeState();
  counter.update({ dialog: null });
  addProductToSale(tea, 2);
  addProductToSale(milk);
  await flushRuntimeState();
});

/** As an accepted quote from the cloud leaves the sale. */
function confirmQuote() {
  const sale = currentSale();
  const quote = computePolicyQuote(sale.items);
  const items = sale.items.map((line, index) => ({ ...line, itemPolicyPricing: quote?.items[index] }));
  const confirmed = { expectedPolicyQuote: "f".repeat(64), policyQuoteJson: JSON.stringify(quote) };
  updateRuntime({ currentSale: { ...sale, ...confirmed, policyStoreTax: {}, items } });
}

const quoteKeys = ({ expectedPolicyQuote, policyQuoteJson, policyStoreTax, items }: CurrentSale) => ({
  expectedPolicyQuote,
  policyQuoteJson,
  policyStoreTax,
  priced: items.filter((line) => line.itemPolicyPricing).length,
});

test.each([
  ["a payment method", () => choosePaymentMethod("CARD")],
  ["a discount", () => changeSale({ discount: { type: "FIXED", value: 5, reason: "Loyalty discount" } })],
  ["a quantity", () => changeQuantity("milk", 2)],
  ["a removed line", () => removeFromSale("milk")],
])("%s drops the confirmed totals", (_change, change) => {
  confirmQuote();
  change();
  expect(quoteKeys(currentSale())).toEqual({ priced: 0 });
});

test("cash typed in keeps the confirmed totals", () => {
  confirmQuote();
  changeSale({ cashReceived: 500 });
  expect(quoteKeys(currentSale()).priced).toBe(2);
});

test("a sale that awaits verification can't be cleared, held or added to", async () => {
  updateRuntime({ currentSale: { ...currentSale(), recoveryPending: true } });
  askToClearSale();
  expect([counter.get().dialog, counter.get().notice.message]).toEqual([
    null,
    "Verify the pending sale before clearing it.",
  ]);
  await holdCurrentSale("");
  expect(counter.get().notice.message).toBe("Verify the pending sale before holding it.");
  expect(addProductToSale(milk)).toBe(false);
  expect(shell.argumentsOf("pos_transition_held_sale")).toEqual([]);
});

test("an empty cart is not asked about clearing", () => {
  updateRuntime({ currentSale: { ...currentSale(), items: [] } });
  askToClearSale();
  expect(counter.get().dialog).toBeNull();
});

test("the fourth held sale gets the next token", async () => {
  const held = [1, 2, 3].map((n) => ({ id: `HELD-${n}`, token: `HLD-00${n}` }) as HeldSale);
  updateRuntime({ heldSales: held });
  await holdCurrentSale("  Table 4 ");
  expect(shell.argumentsOf("pos_transition_held_sale")).toMatchObject([
    { action: "HOLD", payload: { token: "HLD-004", note: "Table 4", totals: { grandTotal: 230 } } },
  ]);
  expect(counter.get().notice.message).toBe("HLD-004 held locally.");
});

test("a line with chosen batches takes no more units", () => {
  const items = currentSale().items.map((line) =>
    line.productId === "milk" ? { ...line, batchAllocations: [{ batchId: "B1", quantity: 1 }] } : line,
  );
  updateRuntime({ currentSale: { ...currentSale(), items } });
  expect(addProductToSale(milk)).toBe(false);
  expect(counter.get().notice.message).toMatch(/^This product has selected physical batches/);
  changeQuantity("milk", 3);
  expect(counter.get().notice.message).toMatch(/^This line has selected physical lots/);
  expect(currentSale().items.find((line) => line.productId === "milk")?.quantity).toBe(1);
});
