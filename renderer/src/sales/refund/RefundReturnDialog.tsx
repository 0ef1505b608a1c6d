import "./refund.css";
import { sum } from "../../bridge/values";
import { type RefundDraft, readRefundDraft } from "../../commands/refunds";
import { formatMoney, isUnitPriced } from "../../pricing";
import {
  Button,
  Choices,
  Dialog,
  Field,
  Figure,
  Figures,
  Input,
  Note,
  Select,
  StatusBanner,
  useLoaded,
} from "../../ui";
import { OriginalSale } from "./OriginalSale";
import { ReturnItems } from "./ReturnItems";
import { type RefundForm, type RefundProps, useRefundForm } from "./refund-form";
import { availableQuantity, reasonsFor, refundMethodLabel } from "./return-lines";

const STOCK_EFFECTS = { RETURN_STOCK: "Return to stock", DISCARD: "Discard", REFUND_ONLY: "No stock change" };

export function RefundReturnDialog(props: RefundProps) {
  const { value: draft, loading, error } = useLoaded(readRefundDraft);
  return loading ? (
    <div className="modal-backdrop" />
  ) : (
    <RefundDialog {...props} draft={draft} unreadable={error !== undefined} />
  );
}

function RefundDialog({
  draft,
  unreadable,
  ...props
}: RefundProps & { draft?: RefundDraft | null; unreadable: boolean }) {
  const form = useRefundForm(props, draft);
  const { locked, state, quote } = form;
  const failure =
    state === "failed" &&
    "The refund could not be confirmed. Close this window and reopen Refund / Return to check its saved status.";

  return (
    <Dialog
      title="Refund / Return"
      subtitle="Return items and adjust stock or refund amount."
      label="Refund and return"
      icon="refund"
      size="wide"
      className="refund-dialog"
      onClose={props.onClose}
      footer={
        <>
          <Button
            className="push"
            disabled={locked || form.selected.length === 0}
            onClick={() => form.setQuantities({})}
          >
            Clear Selection
          </Button>
          <Button keyHint="Esc" onClick={props.onClose}>
            Cancel
          </Button>
          <Button
            variant="primary"
            icon="check"
            disabled={unreadable || !form.canComplete}
            onClick={form.complete}
          >
            {quote.quoting ? "Updating…" : "Complete Return"}
          </Button>
        </>
      }
    >
      <StatusBanner
        variant="danger"
        message={unreadable && "Saved refund details could not be loaded. Close this window and try again."}
      />
      <StatusBanner variant="danger" message={failure || quote.error} />
      <StatusBanner
        variant="pending"
        message={
          locked &&
          "This return is awaiting confirmation. Complete Return to check the original request without creating another refund."
        }
      />
      <div className="split" inert={locked || state !== "editing"}>
        <div className="stack">
          <OriginalSale form={form} />
          <ReturnItems form={form} />
        </div>
        <div className="stack">
          <Options form={form} />
          <Summary form={form} />
        </div>
      </div>
    </Dialog>
  );
}

function Options({ form: { options, changeOptions, pharmacy, restockForbidden } }: { form: RefundForm }) {
  const modes = [
    { value: "REFUND_ONLY", label: "Refund only" },
    { value: "RETURN_STOCK", label: "Return to stock", disabled: restockForbidden },
    { value: "DISCARD", label: "Damaged / discard" },
  ] as const;
  return (
    <>
      <div className="field">
        <span className="field-label">Return options</span>
        <Choices
          label="Return options"
          choices={modes}
          value={options.returnMode}
          onValue={(returnMode) => changeOptions({ returnMode })}
        />
      </div>
      <Field label="Reason">
        <Select
          options={reasonsFor(pharmacy)}
          value={options.reason}
          onValue={(reason) => changeOptions({ reason })}
        />
      </Field>
      <Field label="Notes (optional)">
        <Input
          placeholder="Add return notes, approval detail, or customer comment"
          value={options.notes}
          onValue={(notes) => changeOptions({ notes })}
        />
      </Field>
    </>
  );
}

function syncNote({ lines, sale, saved }: RefundForm): string {
  if (!lines.some((line) => availableQuantity(line) > 0))
    return "This sale has no remaining refundable quantity.";
  if (sale?.paymentMethod === "CREDIT" || saved?.creditSettlement) {
    return "Credit return requires online confirmation before paying cash.";
  }
  return lines.some(isUnitPriced)
    ? "Pack-price return requires online confirmation of the original invoice."
    : "Return will be saved locally and synced when online.";
}

function Summary({ form }: { form: RefundForm }) {
  const { selected, amounts, options, sale, quote } = form;
  const settlement = amounts?.creditSettlement;
  return (
    <section
      className="refund-summary"
      aria-busy={quote.quoting}
      title={quote.quoting ? "Updating verified refund amounts…" : undefined}
    >
      <h3>Return Summary</h3>
      <Figures>
        <Figure label="Selected items">{sum(selected, (line) => line.returnQuantity)}</Figure>
        <Figure label="Stock adjustment">{STOCK_EFFECTS[options.returnMode]}</Figure>
        <Figure label="Payment refund">
          {settlement ? "Debt adjustment + cash refund" : refundMethodLabel(sale?.paymentMethod)}
        </Figure>
        {settlement && (
          <Figure label="Udhaar reduction">{formatMoney(Number(settlement.debtReduction))}</Figure>
        )}
        {settlement && <Figure label="Cash to refund">{formatMoney(Number(settlement.cashRefund))}</Figure>}
        <Figure label="Refund amount" total>
          {formatMoney(Number(amounts?.totalAmount ?? 0))}
        </Figure>
      </Figures>
      <Note icon="cloud" detail="Inventory restock is tracked per selected line.">
        {syncNote(form)}
      </Note>
    </section>
  );
}
