import "./receipt.css";
import { useEffect, useRef, useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { registerPrint } from "../../commands/activity";
import { readReceiptBranding } from "../../commands/catalog";
import type { LocalSale } from "../../commands/sales";
import { isPharmacyItem } from "../../pricing";
import { printOnlyPaper, printReceipt } from "../../printing/print";
import { showScreen } from "../../state/navigation";
import { runtime } from "../../state/runtime";
import { startNewSale } from "../../state/sales-history";
import { requestManualRefresh } from "../../state/sync-scheduler";
import {
  Badge,
  Button,
  Card,
  Figure,
  Figures,
  LoadingState,
  Note,
  Screen,
  ScreenHeader,
  useLoaded,
  useShortcuts,
  useStore,
} from "../../ui";
import { useFiscalLines } from "../fiscal/FiscalStatusSection";
import { SYNC_STATES, usePharmacyMode } from "../sale-labels";
import { PaperReceipt } from "./PaperReceipt";
import { receiptPaymentLabel, receiptText, settlementRows } from "./receipt-content";
import { saveReceipt, shareReceipt } from "./receipt-export";

/** Each print is logged first. One that failed is repeated under the same id, so it counts once. */
function usePrint(saleId: string, tell: (status: string) => void) {
  const paper = useRef<HTMLElement>(null);
  const job = useRef<{ requestId?: string; running?: boolean }>({});
  useEffect(() => printOnlyPaper(paper), []);

  async function print() {
    if (!paper.current) return;
    tell("Opening system print dialog.");
    if (job.current.running) return;
    const requestId = job.current.requestId ?? crypto.randomUUID();
    job.current = { requestId, running: true };
    try {
      const element = paper.current;
      const { watermark } = await registerPrint(saleId, requestId);
      await printReceipt(element, watermark ?? "");
      job.current = {};
    } catch (error) {
      job.current = { requestId };
      tell(friendlyErrorText(error, "Unable to print. Please retry."));
    }
  }
  return { paper, print };
}

export function ReceiptScreen({ sale }: { sale: LocalSale }) {
  const { saleId, receiptNo } = sale;
  const branding = useLoaded(readReceiptBranding).value;
  const pharmacy = usePharmacyMode() || sale.items.some(isPharmacyItem);
  const fiscalLines = useFiscalLines(saleId);
  const listed = useStore(runtime, "salesHistory").find((entry) => entry.saleId === saleId);
  const syncState = (listed ?? sale).syncState ?? "PENDING_UPLOAD";
  const [status, setStatus] = useState("");
  const { paper, print } = usePrint(saleId, setStatus);

  const text = () => receiptText(sale, branding ?? {}, fiscalLines);
  const back = () => showScreen("counter");
  useShortcuts({ Escape: back, P: print, "Ctrl+P": print, N: startNewSale });

  return (
    <Screen
      soldAt={sale.completedAt}
      shortcuts={[
        { keys: "Esc", label: "Back", run: back },
        { keys: "F5", label: "Refresh", run: requestManualRefresh },
        { keys: "P", label: "Print Receipt", run: print, disabled: !branding },
        { keys: "N", label: "New Sale", run: startNewSale },
      ]}
    >
      <ScreenHeader
        title="Receipt / Print Preview"
        subtitle={`Sale ${receiptNo} completed successfully`}
        before={
          <Button icon="back" onClick={back}>
            Back to Counter
          </Button>
        }
      >
        <span role="status">
          <Badge tone={status ? "info" : SYNC_STATES[syncState].tone}>
            {status ||
              (syncState === "PENDING_UPLOAD"
                ? "Saved locally - Sync pending"
                : SYNC_STATES[syncState].label)}
          </Badge>
        </span>
      </ScreenHeader>
      <div className="split">
        <div className="receipt-preview">
          {branding ? (
            <PaperReceipt
              ref={paper}
              sale={sale}
              branding={branding}
              pharmacy={pharmacy}
              fiscalLines={fiscalLines}
            />
          ) : (
            <LoadingState title="Preparing receipt…" />
          )}
        </div>
        <Card title="Receipt actions" icon="print" className="receipt-actions">
          <fieldset className="stack" disabled={!branding}>
            <Button variant="primary" size="large" icon="print" keyHint="P" onClick={print}>
              Print Receipt
            </Button>
            <div className="button-row">
              <Button icon="refresh" onClick={print}>
                Reprint
              </Button>
              <Button icon="file" onClick={() => setStatus(saveReceipt(receiptNo, text()))}>
                Save PDF
              </Button>
              <Button icon="share" onClick={() => shareReceipt(receiptNo, text()).then(setStatus)}>
                Share
              </Button>
            </div>
          </fieldset>
          <Note detail="Manage printer setup from POS settings.">Default printer settings will be used</Note>
          <h3>Sale summary</h3>
          <Figures>
            <Figure label="Payment">{receiptPaymentLabel(sale.paymentMethod)}</Figure>
            <Figure label="Sync status">{SYNC_STATES[syncState].label}</Figure>
            {settlementRows(sale, ["Cash received", "Change given", "Credit amount"]).map(
              ([label, amount]) => (
                <Figure key={label} label={label} total={label !== "Cash received"}>
                  {amount}
                </Figure>
              ),
            )}
          </Figures>
          <div className="button-row receipt-leave">
            <Button size="large" onClick={back}>
              Close
            </Button>
            <Button variant="success" size="large" icon="plus" keyHint="N" onClick={startNewSale}>
              New Sale
            </Button>
          </div>
        </Card>
      </div>
    </Screen>
  );
}
