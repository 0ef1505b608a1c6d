import { use, useState } from "react";
import {
  Badge,
  Button,
  Card,
  IconButton,
  Metrics,
  numeric,
  SearchInput,
  Select,
  StatusBanner,
  Table,
  Toolbar,
  useScreenRefresh,
} from "../../ui";
import { ProductCell, ProductPicture } from "../common/pictures";
import { placeholderFor, SizedPager, StockMetrics, stockLevel } from "../common/tables";
import { inventoryLoadErrorText } from "../errors";
import { useAction, useFields, useRemote } from "../hooks";
import { WorkspaceLink, WorkspaceNavigation } from "../navigation";
import { StockUnitSetupDialog } from "../pharmacy/StockUnitSetupDialog";
import { productPath } from "../product";
import { cloud, rowsOf, runOperation } from "../requests";
import type { Category, InventoryCounts, InventoryRow, Product } from "../types";
import { savedPacking } from "./packing";
import { StockAdjustmentPanel } from "./StockAdjustmentPanel";
import { StockMovementsDialog } from "./StockMovementsDialog";

const STOCK_FILTERS = [
  { value: "", label: "All stock" },
  { value: "IN_STOCK", label: "In Stock" },
  { value: "LOW_STOCK", label: "Low Stock" },
  { value: "OUT_OF_STOCK", label: "Out of Stock" },
];

export function InventoryModule({ pharmacy, canReceive }: { pharmacy: boolean; canReceive: boolean }) {
  const navigate = use(WorkspaceNavigation);
  const { values: query, change } = useFields({
    search: "",
    categoryId: "",
    stockStatus: "",
    page: 1,
    pageSize: 20,
  });
  const list = useRemote(
    () => runOperation<{ meta?: InventoryCounts }>("inventory_list", query),
    [query],
    180,
  );
  const categories = useRemote(() => runOperation("categories").then(rowsOf<Category>));
  const [open, setOpen] = useState<{ adjust?: string; history?: InventoryRow; units?: Product }>({});
  const unitReview = useAction();
  useScreenRefresh(list.reload);

  const rows = rowsOf<InventoryRow>(list.value);
  const close = () => setOpen({});
  const saved = () => {
    close();
    list.reload();
  };

  function reviewUnits(productId: string) {
    if (!pharmacy) return navigate(`/products?editProduct=${productId}`);
    close();
    unitReview.run(async () => setOpen({ units: await cloud.get<Product>(productPath(productId)) }));
  }

  return (
    <>
      <StatusBanner
        variant="danger"
        message={list.error ? inventoryLoadErrorText(list.error) : unitReview.error}
      />
      <Metrics>
        <StockMetrics counts={list.value?.meta} unknown={list.loading ? "…" : "—"} />
      </Metrics>
      <Card flush>
        <Toolbar>
          <SearchInput
            takesScans
            placeholder={
              pharmacy ? "Search medicine name, SKU or barcode..." : "Search product name, SKU or barcode..."
            }
            value={query.search}
            onValue={(search) => change({ search, page: 1 })}
          />
          <Select
            disabled
            aria-label="Category"
            className="wide-only"
            title="Category filtering is not supported by the current inventory API"
            options={[
              { value: "", label: "All categories" },
              ...(categories.value ?? []).map(({ id, name }) => ({ value: id, label: name })),
            ]}
            value={query.categoryId}
            onValue={(categoryId) => change({ categoryId, page: 1 })}
          />
          <Select
            aria-label="Stock status"
            options={STOCK_FILTERS}
            value={query.stockStatus}
            onValue={(stockStatus) => change({ stockStatus, page: 1 })}
          />
          <Button icon="refresh" onClick={list.reload}>
            Refresh
          </Button>
          {canReceive && (
            <WorkspaceLink href="/purchases" variant="primary" icon="bi-truck">
              Receive New Delivery
            </WorkspaceLink>
          )}
        </Toolbar>
        <Table
          columns={[
            "Product",
            "Saved Packing",
            numeric("Current Stock"),
            numeric("Low-stock alert"),
            "Status",
            numeric("Actions"),
          ]}
          empty={placeholderFor(
            rows,
            list,
            "Loading inventory...",
            "No matching products. Try changing your search or filters.",
          )}
        >
          {rows.map((row) => (
            <StockRow
              key={row.productId}
              {...{ row, pharmacy }}
              onAdjust={() => setOpen({ adjust: row.productId })}
              onHistory={() => setOpen({ history: row })}
            />
          ))}
        </Table>
        <SizedPager
          page={query.page}
          pageSize={query.pageSize}
          total={list.value?.meta?.total ?? rows.length}
          noun="products"
          onChange={change}
        />
      </Card>
      {open.adjust && (
        <StockAdjustmentPanel
          productId={open.adjust}
          onClose={close}
          onSaved={saved}
          onSetupUnits={reviewUnits.bind(null, open.adjust)}
        />
      )}
      {open.history && <StockMovementsDialog row={open.history} pharmacy={pharmacy} onClose={close} />}
      {open.units && <StockUnitSetupDialog product={open.units} onClose={close} onSaved={saved} />}
    </>
  );
}

function StockRow({
  row,
  pharmacy,
  onAdjust,
  onHistory,
}: {
  row: InventoryRow;
  pharmacy: boolean;
  onAdjust(): void;
  onHistory(): void;
}) {
  const packing = savedPacking(row.product, pharmacy);
  const level = stockLevel(row.quantity, row.lowStockThreshold);
  return (
    <tr>
      <td>
        <ProductCell picture={<ProductPicture item={row.product} />} name={row.product.name}>
          {row.product.sku}
        </ProductCell>
      </td>
      <td className={packing ? undefined : "muted"}>{packing?.formula ?? "Stock unit not configured"}</td>
      <td className="numeric">
        <strong>{row.quantity}</strong>
        <small>{packing?.baseLabel ?? "Unit unverified"}</small>
      </td>
      <td className="numeric">{row.lowStockThreshold}</td>
      <td>
        <Badge tone={level.tone}>{`● ${level.label}`}</Badge>
      </td>
      <td className="numeric">
        <div className="row">
          <Button size="small" onClick={onAdjust}>
            Adjust Stock
          </Button>
          <IconButton size="small" icon="bi-clock-history" label="View History" onClick={onHistory} />
        </div>
      </td>
    </tr>
  );
}
