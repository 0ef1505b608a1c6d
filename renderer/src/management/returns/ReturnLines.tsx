import { businessDateKey } from "../../pricing";
import {
  Button,
  EmptyState,
  IconButton,
  NumberInput,
  numeric,
  Select,
  Table,
  WHOLE_QUANTITY,
} from "../../ui";
import { rupees, unitLabel } from "../format";
import { useAction, useRemote } from "../hooks";
import { findUnit, stockOf } from "../product";
import { cloud, withQuery } from "../requests";
import { costOf, isReturnable, type ReturnLine } from "./return-lines";

interface BatchPage {
  data: { id: string; batchNo?: string | null; expiryDate?: string | null; availableQty: number }[];
  hasMore?: boolean;
  nextAfterId?: string;
}

export function costText(lines: ReturnLine[]): string {
  const cost = costOf(lines);
  return cost === undefined ? "Unknown" : rupees(cost);
}

export function ReturnLines({
  lines,
  onChange,
}: {
  lines: ReturnLine[];
  onChange(lines: ReturnLine[]): void;
}) {
  return (
    <Table
      columns={[
        "Product",
        numeric("Current"),
        { label: "Return", width: 90 },
        { label: "Unit Cost", width: 110 },
        numeric("New Stock"),
        numeric("Total"),
        "Remove",
      ]}
      empty={
        lines.length === 0 && <EmptyState icon="refund" title="Add products to start a vendor return." />
      }
    >
      {lines.map((line, index) => {
        const { product, quantity } = line;
        const setup = product.stockUnitConfig;
        const change = (changes: Partial<ReturnLine>) => onChange(lines.with(index, { ...line, ...changes }));
        const remove = () => onChange(lines.toSpliced(index, 1));
        return (
          <tr key={product.id} className={isReturnable(line) ? undefined : "flagged"}>
            <td>
              <strong>{product.name}</strong>
              <small>{product.sku || product.barcode}</small>
              {setup && <small>{`Return quantity in ${unitLabel(findUnit(setup, setup.baseUnit))}`}</small>}
              <ReturnBatchPicker
                productId={product.id}
                value={line.batchId}
                onValue={(batchId) => change({ batchId })}
              />
            </td>
            <td className="numeric">{stockOf(product)}</td>
            <td>
              <NumberInput
                aria-label={`Return of ${product.name}`}
                wholeOnly={WHOLE_QUANTITY}
                value={quantity || ""}
                onValue={(count) => (count === 0 ? remove() : change({ quantity: Number(count) }))}
              />
            </td>
            <td>
              <NumberInput
                aria-label={`Unit cost of ${product.name}`}
                money
                decimals={2}
                placeholder="Unknown"
                value={line.unitCost}
                onValue={(unitCost) => change({ unitCost })}
              />
            </td>
            <td className="numeric">{Math.max(stockOf(product) - quantity, 0)}</td>
            <td className="numeric">{costText([line])}</td>
            <td>
              <IconButton icon="trash" size="small" label={`Remove ${product.name}`} onClick={remove} />
            </td>
          </tr>
        );
      })}
    </Table>
  );
}

function ReturnBatchPicker({
  productId,
  value,
  onValue,
}: {
  productId: string;
  value: string;
  onValue(batchId: string): void;
}) {
  const loadPage = (afterId?: string) =>
    cloud.get<BatchPage>(withQuery(`/merchant/inventory/${productId}/batches`, { afterId }));
  const { value: page, error, set } = useRemote(() => loadPage());
  const more = useAction();
  if (error || more.error) return <small className="field-error">Could not load batches</small>;
  if (!page?.data?.length) return null;

  const loadMore = async () => {
    const next = await loadPage(page.nextAfterId);
    set({ ...next, data: [...page.data, ...next.data] });
  };
  const options = page.data
    .filter(({ availableQty }) => availableQty > 0)
    .map(({ id, batchNo, expiryDate, availableQty }) => ({
      value: id,
      label: `${batchNo || "-"} · ${expiryDate ? businessDateKey(new Date(expiryDate)) : "Unknown"} · Qty ${availableQty}`,
    }));
  return (
    <div className="with-buttons">
      <Select
        required
        aria-label="Return batch"
        options={[{ value: "", label: "Select return batch" }, ...options]}
        {...{ value, onValue }}
      />
      {page.hasMore && (
        <Button size="small" disabled={more.busy} onClick={() => more.run(loadMore)}>
          More batches
        </Button>
      )}
    </div>
  );
}
