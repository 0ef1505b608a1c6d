import "./counter.css";
import { useEffect, useMemo, useRef } from "react";
import type { CartTotals } from "../pricing";
import { catalogUpdateCount } from "../state/catalog-updates";
import { runtime } from "../state/runtime";
import { onSyncSettled } from "../state/sync-indicator";
import { requestManualRefresh } from "../state/sync-scheduler";
import type { CurrentSale } from "../state/types";
import {
  classes,
  focusAndSelect,
  Screen,
  useScanHold,
  useScreenScanTaker,
  useShortcuts,
  useStore,
} from "../ui";
import { ClearSaleDialog } from "./ClearSaleDialog";
import { CounterRefundDialog } from "./CounterRefundDialog";
import { BatchPickerDialog } from "./cart/BatchPickerDialog";
import { CartTable } from "./cart/CartTable";
import { ItemDetailsDialog } from "./cart/ItemDetailsDialog";
import { FindItemDialog } from "./find/FindItemDialog";
import { ProductGrid } from "./find/ProductGrid";
import { HoldResumeDialog } from "./HoldResumeDialog";
import { METADATA_BATCH_SIZE, refreshCartMetadata } from "./line-metadata";
import { loadCounterModes, modes } from "./modes";
import { StatusStrip } from "./Notice";
import { CreditSaleDialog } from "./payment/CreditSaleDialog";
import { completeCounterSale } from "./payment/completion";
import { DiscountDialog } from "./payment/DiscountDialog";
import { PaymentPanel } from "./payment/PaymentPanel";
import { PolicyQuoteReviewDialog } from "./payment/PolicyQuoteReviewDialog";
import { askToClearSale, saleTotals } from "./sale";
import { pollShopStock } from "./shop-stock";
import { type CounterDialog, counter, findScanned, openDialog, resetCounterScreen } from "./state";

export function CounterScreen() {
  const sale = useStore(runtime, "currentSale");
  const { dairyLayout, storeReady, storeTax } = useStore(modes);
  const dialog = useStore(counter, "dialog");
  const completing = useStore(counter, "completing");
  const totals = useMemo(() => saleTotals(sale, storeTax), [sale, storeTax]);
  const gridSearch = useRef<HTMLInputElement>(null);
  const cashInput = useRef<HTMLInputElement>(null);
  const empty = sale.items.length === 0;
  const frozen = completing || sale.recoveryPending === true;
  useBackgroundReaders(sale);

  const findItem = () => (dairyLayout ? focusAndSelect(gridSearch.current) : openDialog({ kind: "find" }));
  const hold = () => openDialog({ kind: "held" });
  const refund = () => openDialog({ kind: "refund" });

  // The cash field is the next stop when the sale can't be completed yet.
  function complete() {
    focusAndSelect(empty ? gridSearch.current : cashInput.current);
    completeCounterSale();
  }

  // A scan adds its product wherever the focus is. The dairy grid looks it up itself. A scan that
  // comes while the sale is charged waits: the next sale takes it, or the receipt refuses it.
  useScreenScanTaker(findScanned, !dairyLayout);
  useScanHold(completing);
  useShortcuts({ F2: findItem, F6: hold, F7: askToClearSale, F8: refund, F12: () => empty || complete() });

  return (
    <Screen
      className={classes("focused-counter", dairyLayout && "dairy-counter")}
      shortcuts={[
        { keys: "F2", label: "Find Item", run: findItem },
        { keys: "F5", label: "Refresh", run: requestManualRefresh },
        { keys: "F6", label: "Hold", run: hold },
        { keys: "F7", label: "Clear Sale", run: askToClearSale, disabled: empty },
        { keys: "F8", label: "Return", run: refund },
        { keys: "F12", label: "Complete Sale", run: complete },
      ]}
    >
      <div className="counter-workspace">
        {dairyLayout && (
          <ProductGrid lines={sale.items} disabled={!storeReady || frozen} input={gridSearch} />
        )}
        <div className="counter-main">
          <CartTable lines={sale.items} keyboardDisabled={dialog !== null || frozen} onFindItem={findItem} />
          {dialog?.kind !== "find" && <StatusStrip />}
        </div>
        <PaymentPanel sale={sale} totals={totals} cashInput={cashInput} onComplete={complete} />
      </div>
      {dialog && <OpenDialog dialog={dialog} sale={sale} totals={totals} />}
    </Screen>
  );
}

/** Keeps the shop's modes, its stock and, in a pharmacy, the lines' product details current. */
function useBackgroundReaders({ items, recoveryPending }: CurrentSale) {
  useEffect(() => {
    loadCounterModes();
    const stops = [onSyncSettled(loadCounterModes), pollShopStock(), resetCounterScreen];
    return () => {
      for (const stop of stops) stop();
    };
  }, []);

  const version = useStore(catalogUpdateCount);
  const active = useStore(modes, "pharmacy") && !recoveryPending;
  const stale = items.filter((line) => active && (version > 0 || !line.pricingBasis || !line.details));
  const request = JSON.stringify({
    ids: stale.slice(0, METADATA_BATCH_SIZE).map((line) => line.productId),
    version,
  });
  useEffect(() => {
    const { ids } = JSON.parse(request) as { ids: string[] };
    if (ids.length > 0) refreshCartMetadata(ids);
  }, [request]);
}

function OpenDialog({
  dialog,
  sale,
  totals,
}: {
  dialog: CounterDialog;
  sale: CurrentSale;
  totals: CartTotals;
}) {
  switch (dialog.kind) {
    case "find":
      return <FindItemDialog key={dialog.scan} sale={sale} scanned={dialog.scanned} scan={dialog.scan} />;
    case "clear":
      return <ClearSaleDialog />;
    case "discount":
      return <DiscountDialog sale={sale} />;
    case "credit":
      return <CreditSaleDialog amountDue={totals.grandTotal} />;
    case "refund":
      return <CounterRefundDialog />;
    case "held":
      return <HoldResumeDialog />;
    case "details":
      return <ItemDetailsDialog line={dialog.line} />;
    case "batches":
      return <BatchPickerDialog line={dialog.line} />;
    case "quote":
      return <PolicyQuoteReviewDialog conflict={dialog.conflict} sale={dialog.sale} />;
  }
}
