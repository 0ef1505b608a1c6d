import { useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { matchesSearch, sum } from "../../bridge/values";
import {
  Badge,
  Button,
  Card,
  Field,
  FieldRow,
  Figure,
  Figures,
  Input,
  Metric,
  Metrics,
  ScreenHeader,
  SearchInput,
  Select,
  StatusBanner,
} from "../../ui";
import { RetryBanner } from "../common/controls";
import { formatDay, rupees } from "../format";
import { useAction, useFields, useRemote } from "../hooks";
import { WorkspaceLink } from "../navigation";
import { stockOf } from "../product";
import { acknowledgeStockOperation, cloud, rowsOf } from "../requests";
import type { CloudMoney, Product, VendorReturn } from "../types";
import { loadActiveVendors } from "../vendors/vendor-form";
import { costText, ReturnLines } from "./ReturnLines";
import { isReturnable, RETURN_REASONS, type ReturnDraft, returnBody, withProduct } from "./return-lines";

const RETURNS = "/merchant/purchases/returns";

async function loadReturns() {
  const [vendors, products, history] = await Promise.all([
    loadActiveVendors(),
    cloud.list<Product>("/merchant/pos/products/search?q="),
    cloud.get<{ meta?: { total: number; totalItems: number; totalCost: CloudMoney } }>(RETURNS),
  ]);
  return { vendors, products, returns: rowsOf<VendorReturn>(history), totals: history.meta };
}

export function VendorReturnsScreen() {
  const screen = useRemote(loadReturns);
  const { values, change, bind } = useFields<ReturnDraft>({
    vendorId: "",
    referenceNumber: "",
    reason: RETURN_REASONS[0],
    notes: "",
    lines: [],
  });
  const [status, say] = useState("");
  const { busy, error, run } = useAction((failure) => friendlyErrorText(failure, "Could not save return"));
  const { vendors = [], products = [], returns = [], totals } = screen.value ?? {};
  const { lines } = values;
  const vendorId = values.vendorId || (vendors[0]?.id ?? "");
  const units = sum(lines, ({ quantity }) => quantity);

  async function submit() {
    say("");
    const saved = await cloud.post<VendorReturn>(RETURNS, returnBody({ ...values, vendorId }));
    await acknowledgeStockOperation("return");
    say(`${saved.returnNumber} saved. Inventory stock reduced.`);
    change({ lines: [], referenceNumber: "", notes: "" });
    screen.reload();
  }

  return (
    <>
      <ScreenHeader
        title="Vendor Returns"
        subtitle="Purchase Control · Send damaged or incorrect stock back to vendors with inventory reduction and return history in one place."
      >
        <WorkspaceLink href="/purchases" icon="bi-truck">
          Purchase Receiving
        </WorkspaceLink>
      </ScreenHeader>
      <RetryBanner error={screen.error} message="We couldn't load vendor returns." onRetry={screen.reload} />
      <StatusBanner message={status} />
      <StatusBanner variant="danger" message={error} />
      <form
        className="split narrow-side"
        onSubmit={(event) => {
          event.preventDefault();
          run(submit);
        }}
      >
        <Card title="Return Stock" icon="refund" actions={<Badge tone="info">{`${units} units`}</Badge>}>
          <small>Select vendor, add products and confirm returned quantities.</small>
          <FieldRow>
            <Field label="Vendor *">
              <Select
                options={vendors.map(({ id, name }) => ({ value: id, label: name }))}
                {...bind("vendorId")}
                value={vendorId}
              />
            </Field>
            <Field label="Reference Number">
              <Input maxLength={100} {...bind("referenceNumber")} />
            </Field>
            <Field label="Reason *">
              <Select options={RETURN_REASONS} {...bind("reason")} />
            </Field>
          </FieldRow>
          <ProductChoice
            products={products}
            onAdd={(product) => change({ lines: withProduct(lines, product) })}
          />
          <ReturnLines lines={lines} onChange={(changed) => change({ lines: changed })} />
          <div className="with-buttons bottom">
            <Field label="Notes">
              <Input maxLength={1000} {...bind("notes")} />
            </Field>
            <Figures>
              <Figure label="Total Units">{units}</Figure>
              <Figure label="Total Cost">{costText(lines)}</Figure>
            </Figures>
            <Button
              type="submit"
              variant="primary"
              disabled={
                busy || screen.loading || !vendorId || lines.length === 0 || !lines.every(isReturnable)
              }
            >
              {busy ? "Saving..." : "Return Stock"}
            </Button>
          </div>
        </Card>
        <div className="stack">
          <Metrics>
            <Metric label="Return Records" value={totals?.total ?? 0} detail="Saved vendor returns" />
            <Metric label="Returned Items" value={totals?.totalItems ?? 0} detail="Product lines returned" />
            <Metric label="Return Cost" value={rupees(totals?.totalCost)} detail="Total returned cost" />
          </Metrics>
          <ReturnHistory returns={returns} />
        </div>
      </form>
    </>
  );
}

function ProductChoice({ products, onAdd }: { products: Product[]; onAdd(product: Product): void }) {
  const { values, bind } = useFields({ search: "", id: "" });
  const matching = products.filter(({ name, sku, barcode }) =>
    matchesSearch(values.search, [name, sku, barcode]),
  );
  const chosen: Product | undefined = matching.find(({ id }) => id === values.id) ?? matching[0];
  return (
    <div className="with-buttons">
      <SearchInput
        takesScans
        placeholder="Search product, SKU or barcode..."
        {...bind("search")}
        // A scanner ends with Enter, which must add the product and not send the return.
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          event.preventDefault();
          if (chosen) onAdd(chosen);
        }}
      />
      <Select
        aria-label="Product"
        options={matching.map((product) => ({
          value: product.id,
          label: `${product.name} - stock ${stockOf(product)}`,
        }))}
        {...bind("id")}
        value={chosen?.id ?? ""}
      />
      <Button icon="plus" disabled={!chosen} onClick={() => onAdd(chosen)}>
        Add Product
      </Button>
    </div>
  );
}

function ReturnHistory({ returns }: { returns: VendorReturn[] }) {
  return (
    <Card title="Return History">
      <small>{returns.length > 0 ? "Latest stock sent back to vendors." : "No vendor returns yet."}</small>
      {returns.map((record) => (
        <div key={record.id} className="record">
          <div>
            <strong>{`${record.returnNumber} · ${record.vendorName}`}</strong>
            <small>{`${record.referenceNumber || record.reason} - ${formatDay(record.returnedAt)}`}</small>
            <small>{`${record.itemCount} items / ${rupees(record.subtotalCost)}`}</small>
          </div>
        </div>
      ))}
    </Card>
  );
}
