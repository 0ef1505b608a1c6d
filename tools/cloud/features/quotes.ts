// The item-policy quote. The arithmetic is the page's; prices, policies and tax are the cloud's own.
import {
  type CartLine,
  computePolicyQuote,
  quantitiesByCode,
  selectStockUnits,
} from "../../../renderer/src/pricing";
import { requireAmount, requireInteger, requireList, requireProduct } from "../checks";
import { refuse, route } from "../router";
import type { CloudState, Document } from "../state";
import { minorUnits, sha256 } from "../values";

function repricedLine(state: CloudState, item: Document): CartLine {
  const product = requireProduct(state, item.productId);
  const hasPolicy = Boolean(product.attributes?.itemPolicy);
  return {
    productId: product.id,
    name: product.name,
    sku: product.sku ?? "",
    details: product,
    quantity: requireInteger(item, "quantity", 1),
    unitPrice: hasPolicy ? Number(product.regularPrice) : requireAmount(item, "unitPrice"),
    discountAmount: hasPolicy ? 0 : (item.discountAmount ?? 0),
    ...(item.unitSelections &&
      selectStockUnits(product.stockUnitConfig, quantitiesByCode(item.unitSelections))),
  };
}

function quoteSale(state: CloudState, body: Document) {
  const items = requireList(body, "items");
  const lines = items.map((item) => repricedLine(state, item));
  const shares = items.reduce(
    (sum, item) => sum + minorUnits(item.itemPolicyPricing?.invoiceDiscount ?? 0),
    0,
  );
  const discount = { type: "FIXED" as const, value: shares / 100, reason: "" };
  try {
    return computePolicyQuote(lines, discount, state.receiptSettings, true, body.paymentMethod);
  } catch (error) {
    return refuse(400, (error as Error).message);
  }
}

export const quoteRoutes = [
  route("POST", "/merchant/pos/sales/quote", ({ state, body }) => {
    requireAmount(body, "discountTotal");
    const quote =
      quoteSale(state, body) ?? refuse(409, "ITEM_POLICY_CHANGED: No item has a policy any more.");
    return { quote, expectedPolicyQuote: sha256(JSON.stringify(quote)) };
  }),
];
