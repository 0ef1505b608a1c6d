import { errorText } from "../bridge/errors";
import { onPageEvent, raise } from "../bridge/events";
import { ignore } from "../bridge/values";
import { readShopStock, type StockMap } from "../commands/catalog";
import type { CartLine } from "../pricing";
import { currentSale, updateRuntime } from "../state/runtime";
import { scheduleSync } from "../state/sync-scheduler";
import { counterConnectionMessage, isConnectionMessage } from "./connection-messages";
import { changeSale, isCartAtRest } from "./sale";
import { counter, dismissNotice } from "./state";

const POLL_INTERVAL_MS = 5000;

/** Follows the stock that the shop's counters share until the returned function is called. */
export function pollShopStock(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let reading = false;
  let stopped = false;

  async function read() {
    if (reading) return;
    reading = true;
    clearTimeout(timer);
    await readShopStock().then(
      (stockMap) => stopped || takeStock(stockMap),
      (error) => stopped || showStockFailure(error),
    );
    reading = false;
    if (!stopped) timer = setTimeout(read, POLL_INTERVAL_MS);
  }

  const listeners = [
    onPageEvent("brimvale-lan-changed", read),
    onPageEvent("brimvale:catalog-updated", () => {
      counter.update({ stockMap: null });
      raise("brimvale-lan-changed");
    }),
  ];
  read();
  return () => {
    stopped = true;
    clearTimeout(timer);
    for (const stopListening of listeners) stopListening();
  };
}

export function retryStockCheck() {
  raise("brimvale-lan-changed");
  scheduleSync("stock-conflict");
}

function withStock(lines: CartLine[], stockMap: StockMap): CartLine[] {
  return lines.map((line) => {
    const inventoryQuantity = stockMap.get(line.productId) ?? 0;
    return inventoryQuantity === line.inventoryQuantity ? line : { ...line, inventoryQuantity };
  });
}

function takeStock(stockMap: StockMap | null) {
  counter.update({ stockError: false });
  if (isConnectionMessage(counter.get().notice.message)) dismissNotice();
  if (!stockMap) return;

  counter.update({ stockMap });
  const before = currentSale().items;
  const items = withStock(before, stockMap);
  if (isCartAtRest() && items.some((line, index) => line !== before[index])) changeSale({ items });
}

function showStockFailure(error: unknown) {
  if (currentSale().recoveryPending) return;
  const notice = counterConnectionMessage(error);
  counter.update({ stockError: true });
  if (notice.message !== counter.get().notice.message) counter.update({ notice });
}

/** After a sale was refused for its stock: marks the lines that the refusal names, with what is left. */
export async function handleStockConflict(error: unknown) {
  const text = errorText(error).toLowerCase();
  const isNamed = (line: CartLine) =>
    [line.productId, line.name].some((word) => text.includes(word.toLowerCase()));
  const short = currentSale().items.filter(isNamed);
  counter.update({ shortageIds: short.map((line) => line.productId) });
  scheduleSync("stock-conflict");

  const stockMap = await readShopStock().catch(ignore);
  if (!stockMap) return;
  counter.update({ stockMap });
  updateRuntime({ currentSale: { ...currentSale(), items: withStock(currentSale().items, stockMap) } });
}
