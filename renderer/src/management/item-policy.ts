// An item policy as the editors hold it: amounts are whatever was typed until it is validated.
import { listOrEmpty, objectOrEmpty } from "../bridge/values";
import { DEFAULT_ITEM_POLICY, type ItemPolicy } from "../pricing";
import { refuseUnless } from "./errors";
import { isWholeQuantity } from "./product";

export interface SupplierTerm {
  supplierId: string;
  priority: number;
  rate: string;
  discountPercent: string;
  quantity: number;
  bonus: number;
  days: number;
}

export type PolicyDraft = Omit<ItemPolicy, "suppliers"> & { suppliers: SupplierTerm[] };

export function newSupplierTerm(supplierId = "", priority = 1): SupplierTerm {
  return { supplierId, priority, rate: "0.00", discountPercent: "0.00", quantity: 0, bonus: 0, days: 0 };
}

export function normalizeItemPolicy(stored?: unknown, supplierId = ""): PolicyDraft {
  const policy = { ...DEFAULT_ITEM_POLICY, ...objectOrEmpty(stored) };
  const terms = listOrEmpty(policy.suppliers).map((term) => ({
    ...newSupplierTerm(),
    ...objectOrEmpty(term),
  }));
  return { ...policy, suppliers: terms.length > 0 ? terms : [newSupplierTerm(supplierId)] };
}

function amount(label: string, text: string, limit = 9_999_999_999.99): string {
  refuseUnless(
    /^\d+(\.\d{1,2})?$/.test(text) && Number(text) <= limit,
    `${label}: enter a non-negative value with at most 2 decimals${limit === 100 ? ", up to 100%" : ""}.`,
  );
  return Number(text).toFixed(2);
}

const percentage = (label: string, text: string) => amount(label, text, 100);

function whole(label: string, value: number): number {
  refuseUnless(isWholeQuantity(value), `${label}: enter a supported whole number.`);
  return value;
}

function validateSupplierTerms(terms: SupplierTerm[]): SupplierTerm[] {
  for (const { supplierId, rate, discountPercent, quantity, bonus, days } of terms) {
    const isEmpty = [rate, discountPercent, quantity, bonus, days].every((value) => Number(value) === 0);
    refuseUnless(supplierId || isEmpty, "Select a supplier for every entered supplier term.");
    refuseUnless(
      bonus === 0 || quantity > 0,
      "Supplier Bonus requires a paid Supplier Qty greater than zero.",
    );
  }
  const kept = terms.filter(({ supplierId }) => supplierId);
  refuseUnless(
    new Set(kept.map(({ supplierId }) => supplierId)).size === kept.length,
    "A supplier can appear only once.",
  );
  return kept.map((term) => ({
    supplierId: term.supplierId,
    priority: whole("Priority", term.priority),
    rate: amount("Supplier Rate", term.rate),
    discountPercent: percentage("Supplier Disc%", term.discountPercent),
    quantity: whole("Supplier Qty", term.quantity),
    bonus: whole("Supplier Bonus", term.bonus),
    days: whole("Supplier Days", term.days),
  }));
}

/** The policy as it is stored, every amount with two decimals; throws what is wrong with it. */
export function validateItemPolicy(draft: PolicyDraft): PolicyDraft {
  const policy = {
    ...draft,
    retailPrice: amount("Retail Price", draft.retailPrice),
    packSalesTax: amount("Pack Sales Tax", draft.packSalesTax),
    saleDiscountPercent: percentage("Sale Disc(%)", draft.saleDiscountPercent),
    secondaryDiscountPercent: percentage("Sale Disc% 2", draft.secondaryDiscountPercent),
    maxSaleDiscountPercent: percentage("Max Sale Disc (%)", draft.maxSaleDiscountPercent),
    pctCode: draft.pctCode.trim(),
  };
  const combined =
    100 -
    ((100 - Number(policy.saleDiscountPercent)) * (100 - Number(policy.secondaryDiscountPercent))) / 100;
  refuseUnless(
    combined <= Number(policy.maxSaleDiscountPercent) + 0.00000001,
    "The two sequential discounts exceed Max Sale Disc (%).",
  );
  refuseUnless(
    Number(policy.packSalesTax) === 0 || (policy.taxable && policy.taxSchedule === "PACK_TAX"),
    "Pack Sales Tax requires Taxable Item Yes and PACK SALES TAX schedule.",
  );
  refuseUnless(policy.pctCode.length <= 60, "PCT Code must be at most 60 characters.");
  return { ...policy, suppliers: validateSupplierTerms(draft.suppliers) };
}
