import { ignore } from "../bridge/values";
import { readCartProductMetadata } from "../commands/catalog";
import {
  type CartLine,
  canonicalJson,
  findLine,
  isExactPrice,
  type ProductMetadata,
  packagingConfigOf,
  refreshLineMetadata,
  replaceLine,
  stockUnitConfigOf,
  verifyUnitPricing,
} from "../pricing";
import { currentSale } from "../state/runtime";
import { scheduleSync } from "../state/sync-scheduler";
import { modes } from "./modes";
import { changeSale, commitCartChange, isCartAtRest } from "./sale";
import { closeDialog, openDialog, showNotice } from "./state";

export const METADATA_BATCH_SIZE = 200;

function rowOf(line: CartLine, rows: ProductMetadata[]): ProductMetadata | undefined {
  return rows.find((row) => row.productId === line.productId);
}

function refreshed(line: CartLine, rows: ProductMetadata[]): CartLine {
  const row = rowOf(line, rows);
  return row ? refreshLineMetadata(line, row) : line;
}

/** Brings the lines of these products up to date with the catalogue, in the background. */
export function refreshCartMetadata(ids: string[]) {
  return readCartProductMetadata(ids)
    .then((rows) => {
      const before = currentSale().items;
      const items = before.map((line) => refreshed(line, rows));
      if (!isCartAtRest() || canonicalJson(items) === canonicalJson(before)) return;
      commitCartChange({ items });
      if (items.some((line) => line.unitConfigChanged)) {
        showNotice(
          "danger",
          "Unit configuration changed. Open item details and select quantities again before payment.",
        );
      }
    })
    .catch(ignore);
}

export async function openItemDetails(productId: string) {
  const { attemptId, recoveryPending } = currentSale();
  if (recoveryPending) return;
  try {
    const rows = await readCartProductMetadata([productId]);
    const sale = currentSale();
    const line = findLine(sale.items, productId);
    if (line && sale.attemptId === attemptId && !sale.recoveryPending) {
      openDialog({ kind: "details", line: refreshed(line, rows) });
    }
  } catch {
    showNotice("danger", "Item details could not be loaded. Please try again.");
  }
}

/** The stock may have been read again while the line was being edited; that reading stays. */
export function saveEditedLine(edited: CartLine) {
  closeDialog();
  const { items } = currentSale();
  const inventoryQuantity = findLine(items, edited.productId)?.inventoryQuantity;
  changeSale({ items: replaceLine(items, { ...edited, inventoryQuantity }) });
}

/**
 * Before payment: throws unless every line is still priced in the units that its product has now.
 * False when the cart changed while that was being checked.
 */
export async function verifyUnitConfiguration(): Promise<boolean> {
  const sale = currentSale();
  let items: CartLine[];
  try {
    const rows = await readCartProductMetadata(sale.items.map((line) => line.productId));
    if (currentSale() !== sale) return false;
    items = sale.items.map((line) => verifiedLine(line, rowOf(line, rows)));
  } catch {
    scheduleSync("stock-conflict");
    throw new Error("Unit configuration could not be verified. Sync and reopen item details before payment.");
  }
  if (!items.some((line) => line.unitConfigChanged)) return true;

  commitCartChange({ items });
  scheduleSync("stock-conflict");
  throw new Error(
    "Unit configuration changed. Open item details, select quantities again and review totals before payment.",
  );
}

function verifiedLine(line: CartLine, row: ProductMetadata | undefined): CartLine {
  if (!row) throw new Error("Product configuration is unavailable. Sync before payment.");
  const { unitConversions, retailPackaging } = modes.get();
  const units = stockUnitConfigOf(row);
  if (row.details?.stockUnitConfig && !(units && unitConversions)) {
    throw new Error("Unsupported stock unit configuration");
  }
  if (row.details?.retailPackagingConfig && !(packagingConfigOf(row) && retailPackaging)) {
    throw new Error("Retail packaging sale contract is not enabled");
  }
  if (units && !isExactPrice(line.unitPrice)) throw new Error("Base price requires correction");
  if (units && units.version === line.stockUnitSnapshot?.version) verifyUnitPricing(line, units);
  return refreshLineMetadata(line, row);
}
