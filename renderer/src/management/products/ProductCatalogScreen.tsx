import { useEffect, useEffectEvent, useState } from "react";
import { useProductImages } from "../../products/images";
import {
  Button,
  Card,
  Metric,
  Metrics,
  numeric,
  Pagination,
  ScreenHeader,
  SearchInput,
  Select,
  StatusBanner,
  Table,
  Toolbar,
  useScreenRefresh,
} from "../../ui";
import { useConfirm } from "../common/controls";
import { loadCategories } from "../common/lookups";
import { placeholderFor, SelectableRow, StockMetrics } from "../common/tables";
import { rowRange } from "../format";
import { useAction, useFields, useMayManageProducts, useRemote } from "../hooks";
import { PharmacyProductEditor } from "../pharmacy/PharmacyProductEditor";
import { productPath } from "../product";
import { cloud, runOperation } from "../requests";
import { ProductEditorLoader } from "../retail/RetailProductEditor";
import type { InventoryCounts, Product } from "../types";
import { ProductCategoryFilter } from "./ProductCategoryFilter";
import { loadProductPage, PAGE_SIZE, withSavedProduct } from "./product-page";
import { ProductCells, SelectedProduct } from "./product-views";

const STATUSES = [
  { value: "", label: "All Status" },
  { value: "ACTIVE", label: "Active" },
  { value: "INACTIVE", label: "Inactive" },
  { value: "DRAFT", label: "Draft" },
];

interface CatalogProps {
  retail: boolean;
  initialEditProductId?: string;
  onAdjust(): void;
}

export default function ProductCatalogScreen({ retail, initialEditProductId, onAdjust }: CatalogProps) {
  const mayEdit = useMayManageProducts();
  const { values: query, change } = useFields({ page: 1, search: "", categoryId: "", status: "" });
  const list = useRemote(() => loadProductPage(query), [query], 180);
  const metrics = useRemote(() =>
    runOperation<{ meta?: InventoryCounts }>("inventory_list", { page: 1, pageSize: 20 }),
  );
  const categories = useRemote(loadCategories);
  const [chosen, choose] = useState<Product>();
  const [editing, setEditing] = useState<{ product?: Product }>();
  const { busy, error, run } = useAction();
  const { ask, question } = useConfirm();

  const { products = [], total = 0 } = list.value ?? {};
  const pictures = useProductImages(products.map(({ id }) => id));
  const selected: Product | undefined = products.find(({ id }) => id === chosen?.id) ?? products[0];
  const filter = (key: "search" | "categoryId" | "status") => ({
    value: query[key],
    onValue: (value: string) => change({ [key]: value, page: 1 }),
  });

  function refresh() {
    list.reload();
    metrics.reload();
  }
  useScreenRefresh(refresh);

  const edit = (id: string, failure = "Unable to load the latest product. Refresh and try again.") =>
    run(async () => {
      const product = await cloud.get<Product>(productPath(id)).catch(() => Promise.reject(failure));
      choose(product);
      setEditing({ product });
    });
  const editLinked = useEffectEvent(
    (id: string) => void edit(id, "Unable to load the selected product. Refresh and try again."),
  );
  useEffect(() => {
    if (mayEdit && initialEditProductId) editLinked(initialEditProductId);
  }, [mayEdit, initialEditProductId]);

  async function hide({ id, name }: Product) {
    if (await ask(`Hide ${name}?`))
      run(() => cloud.patch(`${productPath(id)}/status`, { status: "INACTIVE" }).then(refresh));
  }

  function saved(product: Product) {
    list.set(withSavedProduct({ products, total }, query, product, !editing?.product));
    // The other variants of a family were saved with it.
    if (product.articleId) list.reload();
    choose(product);
    setEditing(undefined);
    metrics.reload();
    categories.reload();
  }

  const editor = { product: editing?.product, onCancel: () => setEditing(undefined), onSaved: saved };
  return (
    <>
      <ScreenHeader
        title={
          <>
            Products <small>{`${total} products`}</small>
          </>
        }
        subtitle="Manage your product catalog. Add, edit and organize your products."
      >
        <SearchInput
          takesScans
          className="header-search"
          aria-label="Search products"
          placeholder={`Search ${retail ? "product" : "medicine"} name, SKU or barcode...`}
          {...filter("search")}
        />
        <Button icon="refresh" onClick={refresh}>
          Refresh
        </Button>
        {mayEdit && (
          <Button variant="primary" icon="plus" onClick={() => setEditing({})}>
            Add Product
          </Button>
        )}
      </ScreenHeader>
      <StatusBanner variant="danger" message={list.error ?? error} />
      <Metrics>
        <StockMetrics counts={{ totalProducts: list.value?.total, ...metrics.value?.meta }} />
        <Metric icon="bi-tags" label="Categories" value={categories.value?.length ?? "—"} />
      </Metrics>
      <Toolbar>
        <ProductCategoryFilter categories={categories.value ?? []} {...filter("categoryId")} />
        <Select
          disabled
          aria-label="Stock"
          title="Server-side stock filtering is unavailable in the product list API"
          options={["All Stock"]}
          value="All Stock"
          onValue={refresh}
        />
        <Select aria-label="Status" options={STATUSES} {...filter("status")} />
      </Toolbar>
      <div className="split narrow-side">
        <Card flush>
          <Table
            columns={[
              "Product",
              "Category",
              numeric("Price"),
              numeric("Stock"),
              "Status",
              mayEdit && numeric("Actions"),
            ]}
            empty={placeholderFor(products, list, "Loading products...", "No matching products.")}
          >
            {products.map((product) => (
              <SelectableRow
                key={product.id}
                selected={product === selected}
                onSelect={() => choose(product)}
              >
                <ProductCells product={product} picture={pictures[product.id]} />
                {mayEdit && (
                  <td className="numeric">
                    <Button size="small" disabled={busy} onClick={() => edit(product.id)}>
                      Edit
                    </Button>
                  </td>
                )}
              </SelectableRow>
            ))}
          </Table>
          <Pagination
            summary={`Showing ${rowRange(query.page, PAGE_SIZE, total)} products`}
            page={query.page}
            pages={Math.ceil(total / PAGE_SIZE)}
            position={String(query.page)}
            previous="Prev"
            onPage={(page) => change({ page })}
          />
        </Card>
        {selected && (
          <SelectedProduct product={selected} picture={pictures[selected.id]}>
            {mayEdit && (
              <fieldset className="side-actions" disabled={busy}>
                <Button variant="primary" icon="bi-pencil" onClick={() => edit(selected.id)}>
                  Edit Product
                </Button>
                <Button onClick={onAdjust}>Update Stock</Button>
                <Button onClick={() => hide(selected)}>Hide Product</Button>
              </fieldset>
            )}
          </SelectedProduct>
        )}
      </div>
      {editing &&
        (retail ? (
          <ProductEditorLoader {...editor} />
        ) : (
          <PharmacyProductEditor {...editor} onStatusChanged={refresh} />
        ))}
      {question}
    </>
  );
}
