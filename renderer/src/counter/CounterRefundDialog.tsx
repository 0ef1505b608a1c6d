import { errorText } from "../bridge/errors";
import type { RefundRequest } from "../commands/refunds";
import { RefundReturnDialog } from "../sales/refund/RefundReturnDialog";
import { chosen } from "../state/navigation";
import { runtime } from "../state/runtime";
import { recordRefund, refundSavedText } from "../state/sales-history";
import { useStore } from "../ui";
import { closeDialog, showNotice } from "./state";

async function completeRefund(request: RefundRequest): Promise<string | undefined> {
  if (request.items.length === 0 || request.totalAmount <= 0) {
    showNotice("danger", "Select at least one refundable item before completing return.");
    return undefined;
  }
  try {
    const id = await recordRefund(request);
    showNotice("success", refundSavedText(request));
    closeDialog();
    return id;
  } catch (error) {
    showNotice("danger", errorText(error) || "Refund could not be completed.");
    throw error;
  }
}

/** Opens on the sale last looked at in the history, else on the newest. */
export function CounterRefundDialog() {
  const { salesHistory, currentSale } = useStore(runtime);
  const { refundSaleId, saleId } = useStore(chosen);
  const withId = (id: string) => salesHistory.find((sale) => sale.saleId === id);
  const sale = withId(refundSaleId) ?? withId(saleId) ?? salesHistory[0];
  return (
    <RefundReturnDialog
      sale={sale}
      items={currentSale.items}
      onClose={closeDialog}
      onComplete={completeRefund}
    />
  );
}
