import {
  addProductLine,
  type CartLine,
  type CounterProduct,
  type StockUnitConfig,
  setCartQuantity,
} from "../pricing";

export const TABLETS: StockUnitConfig = {
  version: "a".repeat(64),
  baseUnit: "TAB",
  units: [
    { code: "PACK", label: "Sealed pack", factor: 10 },
    { code: "TAB", label: "Tablet", factor: 1 },
  ],
  pricing: { mode: "MANUAL", priceUnit: "PACK", packPrice: "95.00", loosePrice: "10.00" },
};

export function product(id: string, unitPrice: number, itemPolicy?: object): CounterProduct {
  return { id, name: id, sku: id, unitPrice, stock: 100, details: { attributes: { itemPolicy } } };
}

export function lineOf(sold: CounterProduct, quantity = 1): CartLine {
  return setCartQuantity(addProductLine([], sold), sold.id, quantity)[0];
}
