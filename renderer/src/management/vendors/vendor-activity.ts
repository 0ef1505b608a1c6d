import { cloud, withQuery } from "../requests";
import type { Receipt, VendorReturn } from "../types";

const RECEIPTS_WITH_LINES = 8;

export async function loadVendorActivity(vendorId: string | undefined) {
  if (!vendorId) return { receipts: [], returns: [] };
  const [summaries, returns] = await Promise.all([
    cloud.list<Receipt>(withQuery("/merchant/purchases", { vendorId })),
    cloud.list<VendorReturn>(withQuery("/merchant/purchases/returns", { vendorId })),
  ]);
  const withLines = (summary: Receipt, index: number) =>
    index < RECEIPTS_WITH_LINES
      ? cloud.get<Receipt>(`/merchant/purchases/${summary.id}`).catch(() => summary)
      : summary;
  return { receipts: await Promise.all(summaries.map(withLines)), returns };
}

/** Whether a delivery came later after its invoice than the vendor usually takes. */
export function isLateReceiving(
  { invoiceDate, receivedAt }: Pick<Receipt, "invoiceDate" | "receivedAt">,
  leadTimeDays = 0,
): boolean {
  if (!invoiceDate || leadTimeDays <= 0) return false;
  const due = new Date(invoiceDate);
  due.setDate(due.getDate() + leadTimeDays);
  return new Date(receivedAt) > due;
}
