import { clamp } from "../../bridge/values";
import type { SaleLine } from "../../commands/sales";
import { baseUnitLabel, formatMoney, lineDisplayName, perUnit } from "../../pricing";
import { Checkbox, classes, EmptyState, numeric, QuantityStepper, Table } from "../../ui";
import type { RefundForm } from "./refund-form";
import { availableQuantity, quotedAmount } from "./return-lines";

export function ReturnItems({ form }: { form: RefundForm }) {
  const { lines, selected, setQuantities } = form;
  const returnable = lines.filter((line) => availableQuantity(line) > 0);
  const everything = Object.fromEntries(returnable.map((line) => [line.productId, availableQuantity(line)]));
  const selectAll = (
    <Checkbox
      aria-label="Select all return items"
      checked={returnable.length > 0 && selected.length === returnable.length}
      disabled={returnable.length === 0}
      onValue={(all) => setQuantities(all ? everything : {})}
    />
  );
  const empty = (
    <EmptyState icon="bi-receipt" title="No sale items available">
      Select a completed sale from Sales History.
    </EmptyState>
  );

  return (
    <Table
      label="Return items"
      columns={[
        { label: selectAll, width: 1 },
        "Item",
        numeric("Sold Qty"),
        { label: "Return Qty", align: "center", width: 1 },
        numeric("Unit Price"),
        numeric("Refund"),
      ]}
      empty={lines.length === 0 && empty}
    >
      {lines.map((line) => (
        <ReturnLineRow key={line.productId} line={line} form={form} />
      ))}
    </Table>
  );
}

function ReturnLineRow({ line, form }: { line: SaleLine; form: RefundForm }) {
  const { productId, refundedQuantity } = line;
  const name = lineDisplayName(line, form.pharmacy);
  const unit = baseUnitLabel(line);
  const available = availableQuantity(line);
  const quantity = form.selected.find((entry) => entry.productId === productId)?.returnQuantity ?? 0;
  const setQuantity = (wanted: number) =>
    form.setQuantities({ ...form.quantities, [productId]: clamp(wanted, 0, available) });

  return (
    <tr className={classes(quantity > 0 && "selected")}>
      <td>
        <Checkbox
          aria-label={`Return ${name}`}
          checked={quantity > 0}
          disabled={available === 0}
          onValue={(checked) => setQuantity(checked ? 1 : 0)}
        />
      </td>
      <td>
        <strong>{name}</strong>
        <small>
          {[line.sku, refundedQuantity && `returned ${refundedQuantity}`].filter(Boolean).join(" • ")}
        </small>
      </td>
      <td className="numeric">{`${line.quantity} ${unit}`}</td>
      <td>
        <QuantityStepper
          label={`Return quantity of ${name}`}
          value={quantity}
          maximum={available}
          disabled={available === 0}
          onValue={setQuantity}
        />
      </td>
      <td className="numeric">{perUnit(formatMoney(line.unitPrice), unit)}</td>
      <td className="numeric">
        <strong>{formatMoney(quantity > 0 ? quotedAmount(form.amounts, productId) : 0)}</strong>
      </td>
    </tr>
  );
}
