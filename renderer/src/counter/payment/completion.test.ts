import { beforeEach, expect, test } from "vitest";
import { signedInUser } from "../../state/navigation";
import { currentSale, flushRuntimeState, restoreRuntimeState, runtime } from "../../state/runtime";
import { installFakeShell, storedStateAnswers } from "../../testing/fake-shell";
import { product } from "../../testing/products";
import { modes } from "../modes";
import { addProductToSale, changeSale, saleTotals } from "../sale";
import { counter } from "../state";
import { completeCounterSale } from "./completion";

let shell: ReturnType<typeof installFakeShell>;
const stored: Parameters<typeof storedStateAnswers>[0] = { document: null };

const signIn = (displayName: string) =>
  signedInUser.set({ id: displayName, displayName, merchantId: "shop" });
const sentInputs = () => shell.argumentsOf("pos_complete_sale").map(({ input }) => input);

function answerSale(failure?: string) {
  shell.answers.pos_complete_sale = () =>
    failure ? Promise.reject(failure) : { saleId: "1", receiptNo: "R-1" };
  return completeCounterSale();
}

beforeEach(async () => {
  stored.document = null;
  shell = installFakeShell({ ...storedStateAnswers(stored), pos_list_local_sales: () => [] });
  await restoreRuntimeState();
  modes.update({ storeReady: true });
  signIn("Bilal");
  addProductToSale(product("tea", 100, { saleDiscountPercent: "10" }), 2);
  changeSale({ cashReceived: 500 });
  await flushRuntimeState();
});

test("short cash sends nothing", async () => {
  changeSale({ cashReceived: 179.5 });
  await answerSale();
  expect(counter.get().paymentError).toBe("Received cash is short by Rs 0.50.");
  expect(sentInputs()).toEqual([]);
});

test("a pending sale is frozen, and its retry after a restart by another cashier sends the first input", async () => {
  await answerSale("[SALE_PENDING] Sale reply needs verification. Retry the same sale.");
  expect(counter.get().notice.message).toBe("Sale reply needs verification. Retry the same sale.");
  expect(addProductToSale(product("milk", 10))).toBe(false);

  // The native side rebuilds a pending cart from its input, with the whole discount on the sale as well.
  const [first] = sentInputs();
  const sale = stored.document.currentSale;
  Object.assign(sale.items[0], first.items[0]);
  sale.discount = { type: "FIXED", value: 20, reason: "Sale recovery" };
  await restoreRuntimeState();
  signIn("Sana");
  expect(saleTotals({ ...currentSale(), recoveryPending: false }).grandTotal).toBe(180);

  await answerSale();
  expect(sentInputs()).toEqual([first, first]);
  expect(runtime.get().lastReceipt).toMatchObject({ cashier: "Bilal", change: 320 });
  expect(currentSale().items).toEqual([]);
});

test.each([
  ["INSUFFICIENT_COORDINATOR_STOCK: available 1, requested 2", true],
  ["Item archived or unavailable on coordinator.", true],
  ["ITEM_POLICY_DISCOUNT: Review locked/maximum discount.", true],
  ["Saved unit pricing changed. Refresh and reselect the selling unit.", true],
  ["[SALE_PENDING] INSUFFICIENT_COORDINATOR_STOCK", false],
  ["IDEMPOTENCY_KEY_CONFLICT", false],
  ["SALE_ID_TAKEN: The shop already holds another sale under this sale's number.", true],
  ["Network error: timed out", false],
  ["database is locked", false],
])("after %s the sale is a new attempt: %s", async (failure, isNew) => {
  await answerSale(failure);
  signIn("Sana");
  await answerSale();

  const [first, second] = sentInputs();
  if (isNew) expect(second.requestId).not.toBe(first.requestId);
  else expect(second).toEqual(first);
});

test("a quote from the cloud with the same totals but another digest charges nothing", async () => {
  shell.answers.pos_quote_item_policies = ({ input }) => ({
    expectedPolicyQuote: "0".repeat(64),
    quote: JSON.parse(input.policyQuoteJson),
  });
  await answerSale();
  expect(counter.get().notice.message).toMatch(/^Item policy changed/);
  expect([sentInputs(), currentSale().recoveryPending]).toEqual([[], false]);
});

test("the receipt's lines carry the pricing that the sale was charged with", async () => {
  modes.update({ storeTax: { taxEnabled: true, taxPercentage: "17" } });
  addProductToSale(product("milk", 100));
  changeSale({ cashReceived: 500 });
  await flushRuntimeState();
  await answerSale();
  const [input] = sentInputs();
  const receipt = runtime.get().lastReceipt;
  expect(receipt?.items.map((line) => line.itemPolicyPricing)).toEqual(
    input.items.map((line: { itemPolicyPricing: unknown }) => line.itemPolicyPricing),
  );
  expect(receipt?.items[1].itemPolicyPricing?.tax).toBe("17.00");
});
