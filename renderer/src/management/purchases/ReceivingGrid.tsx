import { type KeyboardEvent, useCallback } from "react";
import { useProductImages } from "../../products/images";
import { EmptyState, IconButton, Input, NumberInput, numeric, Select, Table, WHOLE_QUANTITY } from "../../ui";
import { MediaPicture, ProductCell } from "../common/pictures";
import { TypedDateInput } from "../common/TypedDateField";
import { formatAmount, joinPresent, unitLabel } from "../format";
import {
  baseNameOf,
  factorOf,
  lineTotal,
  packagesOf,
  type ReceivingLine,
  rateOf,
  unitNameOf,
} from "./receiving";
import { dateLabel, type ReceivingMode } from "./receiving-mode";

interface GridProps {
  lines: ReceivingLine[];
  mode: ReceivingMode;
  selectedId?: string;
  onChange(lines: ReceivingLine[]): void;
}

/** Enter moves on to the next field, as it does on an invoice pad. */
function advanceOnEnter({ key, target, currentTarget }: KeyboardEvent<HTMLElement>) {
  if (key !== "Enter" || !(target instanceof HTMLInputElement)) return;
  const fields = [
    ...(currentTarget
      .closest("fieldset")
      ?.querySelectorAll<HTMLElement>(':is(input, select):enabled:not([readonly], [tabindex="-1"])') ?? []),
  ];
  fields[fields.indexOf(target) + 1]?.focus();
}

export function ReceivingGrid({ lines, mode, selectedId, onChange }: GridProps) {
  const pictures = useProductImages(lines.map(({ productId }) => productId));
  // The line just added is where its quantity and rate are typed next: it comes into view once chosen.
  const reveal = useCallback(
    (row: HTMLElement | null) => {
      if (selectedId) row?.scrollIntoView({ block: "nearest" });
    },
    [selectedId],
  );
  const dateMark = mode.launch ? " (Optional)" : lines.some(({ requiresBatch }) => requiresBatch) ? " *" : "";
  const columns = [
    "#",
    "Product",
    { label: "Receive as", width: 118 },
    { label: "Batch (Optional)", width: 120 },
    { label: dateLabel(mode) + dateMark, width: 160 },
    { label: "Qty", width: 76 },
    { ...numeric("Bonus"), title: "Confirmed bonus deliveries appear as separate zero-cost rows" },
    { label: "Rate (Rs)", width: 104 },
    { ...numeric("Disc %"), title: "Saved supplier discount is included in net rate" },
    numeric("Total (Rs)"),
    "",
  ];
  return (
    <Table
      className="receiving-grid"
      columns={columns}
      empty={
        lines.length === 0 && (
          <EmptyState icon="bi-truck" title="Search for a product to add the first line." />
        )
      }
    >
      {lines.map((line, index) => (
        <tr
          key={line.lineId}
          ref={line.lineId === selectedId ? reveal : undefined}
          className={line.lineId === selectedId ? "selected" : undefined}
          onKeyDown={advanceOnEnter}
        >
          <td>{index + 1}</td>
          <td>
            <ProductCell picture={<MediaPicture cached={pictures[line.productId]} />} name={line.name}>
              <CutShort text={`SKU: ${joinPresent([line.sku, line.barcode], " | ")}`} />
              {line.setup && (
                <span className="packing">{`1 ${unitNameOf(line)} = ${factorOf(line)} ${baseNameOf(line)}`}</span>
              )}
            </ProductCell>
          </td>
          <LineCells
            {...{ line, mode }}
            change={(changes) => onChange(lines.with(index, { ...line, ...changes }))}
          />
          <td>
            <IconButton
              icon="trash"
              size="small"
              label={`Remove ${line.name}`}
              onClick={() => onChange(lines.toSpliced(index, 1))}
            />
          </td>
        </tr>
      ))}
    </Table>
  );
}

/** One line that ends in "…" where the column is too narrow; the whole text is its title. */
function CutShort({ text }: { text: string }) {
  return (
    <span className="cut-short" title={text}>
      {text}
    </span>
  );
}

function LineCells({
  line,
  mode,
  change,
}: {
  line: ReceivingLine;
  mode: ReceivingMode;
  change(changes: Partial<ReceivingLine>): void;
}) {
  const { name, setup } = line;
  const factor = factorOf(line);
  return (
    <>
      <td>
        <Select
          aria-label={`Receive ${name} as`}
          disabled={!setup}
          options={setup?.units.map((unit) => ({ value: unit.code, label: unitLabel(unit) })) ?? ["Unit"]}
          value={line.unitCode ?? "Unit"}
          onValue={(unitCode) =>
            change({ unitCode, quantity: packagesOf(line) * factorOf({ setup, unitCode }) })
          }
        />
      </td>
      <td>
        <Input
          aria-label={`Batch of ${name}`}
          maxLength={40}
          placeholder="Optional"
          value={line.batchNo}
          onValue={(batchNo) => change({ batchNo })}
        />
      </td>
      <td>
        <TypedDateInput
          label={`${dateLabel(mode)} of ${name}`}
          required={line.requiresBatch && !mode.launch}
          value={line.date}
          onValue={(date) => change({ date })}
        />
      </td>
      <td>
        <NumberInput
          aria-label={`Qty of ${name}`}
          wholeOnly={WHOLE_QUANTITY}
          emptyAs={0}
          value={packagesOf(line)}
          onValue={(packages) => change({ quantity: Number(packages) * factor })}
        />
      </td>
      <td className="numeric">{line.isBonus ? packagesOf(line) : 0}</td>
      <td>
        <NumberInput
          aria-label={`Rate of ${name}`}
          decimals={4}
          emptyAs={0}
          readOnly={line.isBonus}
          value={rateOf(line)}
          onValue={(rate) => change({ unitCost: Number(rate) / factor })}
        />
      </td>
      <td className="numeric">{line.supplierDiscountPercent}</td>
      <td className="numeric">
        <strong>{formatAmount(lineTotal(line))}</strong>
      </td>
    </>
  );
}
