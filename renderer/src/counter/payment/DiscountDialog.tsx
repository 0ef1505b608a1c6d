import { useState } from "react";
import { clamp } from "../../bridge/values";
import { computeCartTotals, formatMoney, type SaleDiscount } from "../../pricing";
import type { CurrentSale } from "../../state/types";
import { Button, type Choice, Choices, Dialog, Field, Figure, Figures, NumberInput, Select } from "../../ui";
import { modes } from "../modes";
import { changeSale } from "../sale";
import { closeDialog } from "../state";

type DiscountType = SaleDiscount["type"];

const TYPES: Choice<DiscountType>[] = [
  { value: "PERCENT", label: "Percentage", icon: "bi-percent" },
  { value: "FIXED", label: "Fixed Amount", icon: "bi-cash" },
];
const QUICK_VALUES = {
  PERCENT: [5, 10, 15, 20].map((value) => ({ value, label: `${value}%` })),
  FIXED: [50, 100, 250, 500].map((value) => ({ value, label: formatMoney(value) })),
};
const REASONS = ["Customer adjustment", "Loyalty discount", "Manager approval", "Damaged packaging"];

function clampDiscountValue(type: DiscountType, value: number): number {
  return clamp(value, 0, type === "PERCENT" ? 100 : value);
}

export function DiscountDialog({ sale }: { sale: CurrentSale }) {
  const [discount, setDiscount] = useState(
    sale.discount ?? { type: "PERCENT" as const, value: 0, reason: REASONS[0] },
  );
  const preview = computeCartTotals(sale.items, discount, modes.get().storeTax);

  function edit(change: Partial<SaleDiscount>) {
    const next = { ...discount, ...change };
    setDiscount({ ...next, value: clampDiscountValue(next.type, next.value) });
  }

  function apply(chosen: SaleDiscount | null) {
    changeSale({ discount: chosen });
    closeDialog();
  }

  return (
    <Dialog
      title="Add Discount"
      subtitle="Apply discount to this sale"
      icon="bi-tag"
      onClose={closeDialog}
      closeOnEscape={false}
      onSubmit={() => apply(discount)}
      footer={
        <>
          <Button className="push" icon="trash" onClick={() => apply(null)}>
            Remove Discount
          </Button>
          <Button onClick={closeDialog}>Cancel</Button>
          <Button variant="primary" type="submit" keyHint="Enter">
            Apply Discount
          </Button>
        </>
      }
    >
      <Choices
        label="Discount type"
        choices={TYPES}
        value={discount.type}
        onValue={(type) => edit({ type })}
      />
      <Field label="Discount amount">
        <NumberInput
          data-autofocus
          aria-label="Discount amount"
          className="input-large"
          prefix={discount.type === "PERCENT" ? "%" : "Rs"}
          money={discount.type !== "PERCENT"}
          decimals={2}
          emptyAs={0}
          value={discount.value}
          onValue={(value) => edit({ value: Number(value) })}
        />
      </Field>
      <Choices
        label="Quick discounts"
        choices={QUICK_VALUES[discount.type]}
        value={discount.value}
        onValue={(value) => edit({ value })}
      />
      <Field label="Reason">
        <Select options={REASONS} value={discount.reason} onValue={(reason) => edit({ reason })} />
      </Field>
      <Figures>
        <Figure label="Subtotal">{formatMoney(preview.subtotal)}</Figure>
        <Figure label="Discount">- {formatMoney(preview.discountTotal)}</Figure>
        {preview.taxAmount > 0 && <Figure label="Tax">{formatMoney(preview.taxAmount)}</Figure>}
        <Figure label="New total" total>
          {formatMoney(preview.grandTotal)}
        </Figure>
      </Figures>
    </Dialog>
  );
}
