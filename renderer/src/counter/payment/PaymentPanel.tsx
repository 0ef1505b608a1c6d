import "./payment.css";
import type { Ref } from "react";
import { type CartTotals, formatMoney, type PaymentMethod } from "../../pricing";
import { runtime } from "../../state/runtime";
import type { CurrentSale } from "../../state/types";
import {
  Badge,
  Button,
  type Choice,
  Choices,
  Field,
  Figure,
  Figures,
  Icon,
  IconButton,
  Input,
  NumberInput,
  Select,
  useStore,
} from "../../ui";
import { askToClearSale, changeSale, choosePaymentMethod } from "../sale";
import { counter, openDialog } from "../state";
import { changeDue } from "./completion";

const PAYMENT_METHODS: Choice<PaymentMethod>[] = [
  { value: "CASH", label: "Cash", icon: "bi-cash-stack" },
  { value: "CARD", label: "Card", icon: "bi-credit-card" },
  { value: "EASYPAISA", label: "EasyPaisa", icon: "bi-phone" },
  { value: "CREDIT", label: "Credit", icon: "bi-journal-text" },
];

const CARD_BANKS = [
  { value: "", label: "Select bank" },
  "Allied Bank",
  "Askari Bank",
  "Bank Al Habib",
  "Bank Alfalah",
  "Bank of Punjab",
  "Faysal Bank",
  "HBL",
  "MCB Bank",
  "Meezan Bank",
  "National Bank of Pakistan",
  "Standard Chartered",
  "UBL",
  "Other",
];

const QUICK_CASH = [500, 1000, 2000, 5000].map((value) => ({ value, label: formatMoney(value) }));

interface PaymentPanelProps {
  sale: CurrentSale;
  totals: CartTotals;
  cashInput: Ref<HTMLInputElement>;
  onComplete: () => void;
}

export function PaymentPanel({ sale, totals, cashInput, onComplete }: PaymentPanelProps) {
  const session = useStore(runtime, "registerSession");
  const heldCount = useStore(runtime, "heldSales").length;
  const processing = useStore(counter, "completing");
  const { paymentMethod } = sale;
  const empty = sale.items.length === 0;
  const cash = paymentMethod === "CASH";

  return (
    <aside className="card payment-panel" aria-label="Payment">
      <header className="card-header">
        <Icon name="calculator" />
        <h2>Payment</h2>
        <Badge tone="info">{session?.registerName ?? "Counter"}</Badge>
      </header>
      <div className="card-body">
        <Amounts sale={sale} totals={totals} />
        <div className="field payment-methods">
          <span className="field-label">Payment Method</span>
          <Choices
            label="Payment method"
            choices={PAYMENT_METHODS}
            value={paymentMethod}
            onValue={choosePaymentMethod}
          />
        </div>
        {cash || paymentMethod === "CREDIT" ? (
          <CashFields sale={sale} input={cashInput} />
        ) : (
          <ReferenceFields sale={sale} />
        )}
        <div className="payment-due">
          <Figure label={cash ? "Change to Give" : "Amount Due"}>
            {formatMoney(cash ? changeDue(sale.cashReceived, totals.grandTotal) : totals.grandTotal)}
          </Figure>
        </div>
      </div>
      <footer>
        <Button
          icon="pause"
          keyHint="F6"
          title="Hold / Resume Sale (F6)"
          onClick={() => openDialog({ kind: "held" })}
        >
          {heldCount > 0 ? `Hold (${heldCount})` : "Hold"}
        </Button>
        <Button icon="trash" keyHint="F7" title="Clear Sale (F7)" disabled={empty} onClick={askToClearSale}>
          Clear Sale
        </Button>
        <Button
          variant="success"
          size="large"
          icon="check"
          keyHint="F12"
          disabled={processing || empty}
          onClick={onComplete}
        >
          {processing ? "Processing..." : "Complete Sale"}
        </Button>
      </footer>
    </aside>
  );
}

function Amounts({ sale, totals }: { sale: CurrentSale; totals: CartTotals }) {
  const discountButton = sale.discount ? (
    <IconButton
      icon="close"
      size="small"
      label="Remove discount"
      onClick={() => changeSale({ discount: null })}
    />
  ) : (
    <Button
      variant="link"
      icon="plus"
      disabled={sale.items.length === 0}
      onClick={() => openDialog({ kind: "discount" })}
    >
      Add
    </Button>
  );
  return (
    <Figures>
      <Figure label="Subtotal">{formatMoney(totals.subtotal)}</Figure>
      <Figure label="Discount">
        {discountButton}
        {(sale.discount || totals.discountTotal !== 0) && `- ${formatMoney(totals.discountTotal)}`}
      </Figure>
      <Figure label="Tax">{formatMoney(totals.taxAmount)}</Figure>
      <div className="grand-total">
        <Figure label="Grand Total">{formatMoney(totals.grandTotal)}</Figure>
      </div>
    </Figures>
  );
}

function CashFields({ sale, input }: { sale: CurrentSale; input: Ref<HTMLInputElement> }) {
  const error = useStore(counter, "paymentError");
  const disabled = sale.paymentMethod !== "CASH";
  const receive = (cashReceived: number | "") => changeSale({ cashReceived });
  return (
    <div className="cash-fields">
      <Field label="Cash Received" error={!disabled && error}>
        <NumberInput
          ref={input}
          aria-label="Cash Received"
          className="input-large"
          prefix="Rs"
          placeholder="0"
          money
          decimals={2}
          disabled={disabled}
          value={sale.cashReceived ?? ""}
          onValue={receive}
        />
      </Field>
      <Choices
        label="Quick cash"
        choices={QUICK_CASH}
        value={sale.cashReceived}
        onValue={receive}
        disabled={disabled}
      />
    </div>
  );
}

function ReferenceFields({ sale }: { sale: CurrentSale }) {
  const card = sale.paymentMethod === "CARD";
  const optional = (label: string) => (
    <>
      {label} <small>(Optional)</small>
    </>
  );
  return (
    <div className="cash-fields">
      {card && (
        <Field label={optional("Bank")}>
          <Select
            options={CARD_BANKS}
            value={sale.cardBank ?? ""}
            onValue={(cardBank) => changeSale({ cardBank })}
          />
        </Field>
      )}
      <Field label={optional(card ? "Receipt Number" : "Customer Number")}>
        <Input
          placeholder={card ? "Card slip / receipt no." : "Customer EasyPaisa number"}
          value={sale.paymentReference ?? ""}
          onValue={(paymentReference) => changeSale({ paymentReference })}
        />
      </Field>
    </div>
  );
}
