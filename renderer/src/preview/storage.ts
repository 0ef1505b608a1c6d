import { listOrEmpty, parseJson } from "../bridge/values";
import type { LocalSale } from "../commands/sales";
import { SAMPLE_ORDERS, SAMPLE_PRODUCTS } from "./samples";

/** A list in local storage that starts as the samples. */
function storedList<T>(key: string, samples: T[]) {
  const write = (list: T[]) => localStorage.setItem(key, JSON.stringify(list));
  function read(): T[] {
    const stored = listOrEmpty<T>(parseJson(localStorage.getItem(key)));
    if (stored.length > 0) return stored;
    write(samples);
    return samples;
  }
  return { read, write };
}

export const products = storedList("brimvale.pos.previewProducts.v1", SAMPLE_PRODUCTS);
export const sales = storedList<Omit<LocalSale, "completedAt"> & { completedAt: string }>(
  "brimvale.pos.previewSales.v1",
  [],
);
export const orders = storedList("brimvale.pos.previewOnlineOrders.v1", SAMPLE_ORDERS);
