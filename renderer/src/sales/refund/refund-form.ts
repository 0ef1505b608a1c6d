import { useEffect, useRef, useState } from "react";
import {
  acknowledgeRefund,
  quoteRefund,
  type RefundDraft,
  type RefundQuote,
  type RefundRequest,
} from "../../commands/refunds";
import type { LocalSale, SaleLine } from "../../commands/sales";
import { runtime } from "../../state/runtime";
import { useStore } from "../../ui";
import { usePharmacyMode } from "../sale-labels";
import {
  buildRefundRequest,
  forbidsRestock,
  type ReturnOptions,
  type ReturnQuantities,
  selectedLines,
} from "./return-lines";

const QUOTE_DELAY_MS = 120;

export interface RefundProps {
  sale?: LocalSale;
  /** Shown when there is no sale to return from. */
  items?: SaleLine[];
  onClose: () => void;
  /** Records the refund, closes the dialog and returns the refund's id. */
  onComplete: (request: RefundRequest) => Promise<string | undefined>;
}

/** The native side's price for exactly this selection. Until it comes, the last one for the sale is shown. */
function useRefundQuote(sale: LocalSale | undefined, selected: RefundRequest["items"], wanted: boolean) {
  // Some sales can be quoted only once the cloud has them, so a new sync state asks again.
  const { saleId, syncState } = sale ?? {};
  const items = selected.map(({ productId, returnQuantity }) => ({ productId, returnQuantity }));
  const key = wanted && saleId && items.length > 0 ? JSON.stringify({ saleId, items, syncState }) : "";
  const [answer, setAnswer] = useState<{ key: string; saleId: string; quote?: RefundQuote }>();

  useEffect(() => {
    if (!key) return;
    const request = JSON.parse(key) as { saleId: string; items: typeof items };
    let current = true;
    const timer = setTimeout(async () => {
      const quote = await quoteRefund(request.saleId, request.items).catch(() => undefined);
      if (current) setAnswer({ key, saleId: request.saleId, quote });
    }, QUOTE_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [key]);

  const answered = answer?.key === key;
  let error = "";
  if (wanted && !saleId && items.length > 0) error = "Select a completed sale before refunding.";
  if (answered && !answer.quote) {
    error = "The original refundable amount could not be verified. Refresh the sale and try again.";
  }
  const shown = key && answer?.saleId === saleId ? answer?.quote : undefined;
  return { current: answered ? answer.quote : undefined, shown, quoting: key !== "" && !answered, error };
}

/** The same request keeps its id, so that sending it again can't make a second refund. */
function useRequestId() {
  const last = useRef({ text: "", id: "" });
  return (request: RefundRequest): RefundRequest => {
    const text = JSON.stringify(request);
    if (last.current.text !== text) last.current = { text, id: crypto.randomUUID() };
    return { ...request, requestId: last.current.id };
  };
}

export type RefundForm = ReturnType<typeof useRefundForm>;

/** A saved draft takes the form over. One that may already be recorded locks it: it can only be repeated. */
export function useRefundForm(props: RefundProps, draft: RefundDraft | null | undefined) {
  const saved = draft?.payload;
  const locked = draft?.committed === true || draft?.locked === true;
  const sales = useStore(runtime, "salesHistory");
  const pharmacy = usePharmacyMode();
  const withRequestId = useRequestId();

  const [pickedId, setPickedId] = useState(saved?.saleId);
  const [quantities, setQuantities] = useState<ReturnQuantities>(() =>
    Object.fromEntries(saved?.items.map((line) => [line.productId, line.returnQuantity]) ?? []),
  );
  const [options, setOptions] = useState<ReturnOptions>({
    reason: saved?.reason ?? "Customer returned item",
    notes: saved?.notes ?? "",
    returnMode: saved?.returnMode ?? "RETURN_STOCK",
  });
  const [state, setState] = useState<"editing" | "submitting" | "failed">("editing");

  const sale = pickedId ? sales.find(({ saleId }) => saleId === pickedId) : props.sale;
  const lines = (locked ? saved?.items : (sale?.items ?? saved?.items ?? props.items)) ?? [];
  const selected = selectedLines(lines, quantities);
  const quote = useRefundQuote(sale, selected, !locked && state === "editing");
  const restockForbidden = forbidsRestock(options.reason, pharmacy);

  let request = locked ? saved : undefined;
  if (!locked && sale && quote.current && !(restockForbidden && options.returnMode === "RETURN_STOCK")) {
    request = buildRefundRequest(sale, selected, options, quote.current);
  }
  const canComplete = state === "editing" && Number(request?.totalAmount) > 0;

  async function complete() {
    if (!request || !canComplete) return;
    setState("submitting");
    try {
      const id = await props.onComplete(locked ? request : withRequestId(request));
      if (id) await acknowledgeRefund(id);
      setState("editing");
    } catch {
      setState("failed");
    }
  }

  function pickSale({ saleId }: LocalSale) {
    setPickedId(saleId);
    setQuantities({});
  }

  function changeOptions(change: Partial<ReturnOptions>) {
    const discard = forbidsRestock(change.reason ?? "", pharmacy) && { returnMode: "DISCARD" as const };
    setOptions({ ...options, ...change, ...discard });
  }

  const amounts = (locked ? saved : quote.shown) as RefundQuote | undefined;
  const view = { sales, sale, saved, lines, selected, options, amounts, quote, pharmacy };
  const marks = { locked, state, restockForbidden, canComplete };
  return { ...view, ...marks, quantities, setQuantities, pickSale, changeOptions, complete };
}
