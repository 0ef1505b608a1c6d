import { useState } from "react";
import type { RefundRequest } from "../../commands/refunds";
import type { LocalSale } from "../../commands/sales";
import { chosen, showScreen } from "../../state/navigation";
import { runtime } from "../../state/runtime";
import { recordRefund } from "../../state/sales-history";
import { useStore } from "../../ui";
import { RefundReturnDialog } from "../refund/RefundReturnDialog";

export function showSaleDetail({ saleId }: LocalSale) {
  chosen.update({ saleId });
  showScreen("sale-detail");
}

/** The refund dialog over the history or a sale's detail, and the call that opens it. */
export function useRefundDialog() {
  const [open, setOpen] = useState(false);
  const refundSaleId = useStore(chosen, "refundSaleId");
  const sale = useStore(runtime, "salesHistory").find(({ saleId }) => saleId === refundSaleId);

  function openRefund({ saleId }: LocalSale) {
    chosen.update({ saleId, refundSaleId: saleId });
    setOpen(true);
  }

  async function complete(request: RefundRequest) {
    if (request.items.length === 0 || request.totalAmount <= 0) return undefined;
    const id = await recordRefund(request);
    setOpen(false);
    return id;
  }

  const refundDialog = open && (
    <RefundReturnDialog sale={sale} onClose={() => setOpen(false)} onComplete={complete} />
  );
  return { openRefund, refundDialog };
}
