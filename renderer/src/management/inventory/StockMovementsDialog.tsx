import { businessDateKey } from "../../pricing";
import {
  Button,
  Dialog,
  Field,
  IconButton,
  Metric,
  Metrics,
  numeric,
  pageOf,
  Select,
  StatusBanner,
  Table,
} from "../../ui";
import { TypedDateField } from "../common/TypedDateField";
import { placeholderFor, SizedPager } from "../common/tables";
import { wholeDate } from "../common/typed-date";
import { refuseUnless } from "../errors";
import { codeAsWords, isWithinDays } from "../format";
import { useFields, useRemote } from "../hooks";
import { cloud, rowsOf, runOperation } from "../requests";
import type { InventoryRow } from "../types";
import { inventoryPath } from "./adjustment";
import { savedPacking } from "./packing";

interface Movement {
  id: string;
  createdAt: string;
  type?: string;
  quantityChange?: number;
  quantityBefore?: number;
  quantityAfter?: number;
  reason?: string;
}

const NO_FILTER = { from: "", to: "", type: "", page: 1 };
const LOAD_FAILURE = "Unable to load inventory history. Close and try again.";
const timeLabel = new Intl.DateTimeFormat("en-PK", {
  dateStyle: "medium",
  timeStyle: "short",
  timeZone: "Asia/Karachi",
});

function movementTypeLabel(type = ""): string {
  if (type === "INITIAL") return "Initial Stock";
  if (["ORDER_PLACED", "ORDER_RESTORED"].includes(type)) return "Order";
  return ["ADD", "REMOVE", "SET"].includes(type) ? "Manual Adjustment" : codeAsWords(type) || "—";
}

function formatTime({ createdAt }: Movement, format: (date: Date) => string): string {
  return Number.isNaN(Date.parse(createdAt)) ? "" : format(new Date(createdAt));
}

async function loadHistory(productId: string) {
  const [history, row] = await Promise.all([
    runOperation("inventory_history", {}, productId),
    cloud.get<InventoryRow>(inventoryPath(productId)),
  ]);
  refuseUnless(row.productId === productId, LOAD_FAILURE);
  return { row, movements: rowsOf<Movement>(history) };
}

export function StockMovementsDialog({
  row,
  pharmacy,
  onClose,
}: {
  row: InventoryRow;
  pharmacy: boolean;
  onClose(): void;
}) {
  const history = useRemote(() => loadHistory(row.productId));
  const { values, change } = useFields({ ...NO_FILTER, pageSize: 10 });
  const filter = (key: "from" | "to" | "type") => ({
    value: values[key],
    onValue: (value: string) => change({ [key]: value, page: 1 }),
  });

  const { row: current = row, movements = [] } = history.value ?? {};
  const types = [...new Set(movements.map(({ type }) => movementTypeLabel(type)))];
  const matching = movements.filter(
    (movement) =>
      (!values.type || movementTypeLabel(movement.type) === values.type) &&
      isWithinDays(formatTime(movement, businessDateKey), wholeDate(values.from), wholeDate(values.to)),
  );
  const { rows, page } = pageOf(matching, values.page, values.pageSize);

  return (
    <Dialog
      size="large"
      icon="bi-clock-history"
      title="Stock History"
      subtitle={row.product.name}
      onClose={onClose}
      footer={
        <Button keyHint="Esc" onClick={onClose}>
          Close
        </Button>
      }
    >
      <StatusBanner variant="danger" message={history.error && LOAD_FAILURE} />
      <Metrics>
        <Metric
          label="Current stock"
          value={`${current.quantity} ${savedPacking(current.product, pharmacy)?.baseLabel ?? ""}`}
        />
        <Metric label="Movements" value={movements.length} />
      </Metrics>
      <div className="with-buttons bottom">
        <TypedDateField label="From" {...filter("from")} />
        <TypedDateField label="To" {...filter("to")} />
        <Field label="Type">
          <Select options={[{ value: "", label: "All movements" }, ...types]} {...filter("type")} />
        </Field>
        <IconButton icon="bi-eraser" label="Clear history filters" onClick={() => change(NO_FILTER)} />
      </div>
      <Table
        columns={["Date & Time", "Type", numeric("Change"), numeric("Before"), numeric("After"), "Reason"]}
        empty={placeholderFor(
          rows,
          history,
          "Loading inventory history…",
          "No inventory movements found for these filters.",
        )}
      >
        {rows.map((movement) => (
          <tr key={movement.id}>
            <td>{formatTime(movement, timeLabel.format) || "—"}</td>
            <td>{movementTypeLabel(movement.type)}</td>
            <td className="numeric">
              <strong>{`${Number(movement.quantityChange) > 0 ? "+" : ""}${movement.quantityChange ?? "—"}`}</strong>
            </td>
            <td className="numeric">{movement.quantityBefore ?? "—"}</td>
            <td className="numeric">{movement.quantityAfter ?? "—"}</td>
            <td>{movement.reason || "—"}</td>
          </tr>
        ))}
      </Table>
      <SizedPager
        page={page}
        pageSize={values.pageSize}
        total={matching.length}
        noun="movements"
        onChange={change}
      />
    </Dialog>
  );
}
