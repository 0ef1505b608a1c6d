import { useState } from "react";
import {
  Button,
  Card,
  numeric,
  Pagination,
  ScreenHeader,
  SearchInput,
  StatusBanner,
  Table,
  Toolbar,
} from "../../ui";
import { placeholderFor } from "../common/tables";
import { inventoryLoadErrorText } from "../errors";
import { rowRange, rupees } from "../format";
import { useFields, useMayManageProducts, useRemote } from "../hooks";
import { WorkspaceLink } from "../navigation";
import { attribute } from "../product";
import { rowsOf, runOperation } from "../requests";
import type { Category, Product } from "../types";
import { ProductStatus } from "./product-views";
import { SimpleProductForm } from "./SimpleProductForm";

const PAGE_SIZE = 50;

/** The products of a merchant who is neither a pharmacy nor a general retailer. */
export function SimpleProductList({ onInventory }: { onInventory(): void }) {
  const mayManage = useMayManageProducts();
  const { values: query, change } = useFields({ search: "", page: 1 });
  const list = useRemote(
    () => runOperation<{ meta?: { total?: number } }>("catalog_list", query),
    [query],
    180,
  );
  const categories = useRemote(() => runOperation("categories").then(rowsOf<Category>));
  const [editing, setEditing] = useState<{ item?: Product }>();
  const products = rowsOf<Product>(list.value);
  const total = list.value?.meta?.total ?? products.length;

  function backToList() {
    setEditing(undefined);
    list.reload();
    categories.reload();
  }

  if (editing)
    return <SimpleProductForm item={editing.item} categories={categories.value ?? []} onDone={backToList} />;
  return (
    <>
      <ScreenHeader title="Inventory" subtitle="Manage products, prices and stock">
        <WorkspaceLink href="/purchases">Receive Stock</WorkspaceLink>
        {mayManage && (
          <Button variant="primary" onClick={() => setEditing({})}>
            + Add Product
          </Button>
        )}
      </ScreenHeader>
      <StatusBanner variant="danger" message={list.error && inventoryLoadErrorText(list.error)} />
      <Card flush>
        <Toolbar>
          <SearchInput
            takesScans
            aria-label="Search inventory"
            placeholder="Search product name, SKU or barcode..."
            value={query.search}
            onValue={(search) => change({ search, page: 1 })}
          />
          <Button
            icon="refresh"
            onClick={() => {
              change({ search: "", page: 1 });
              list.reload();
            }}
          >
            Refresh
          </Button>
          <Button onClick={onInventory}>Batch & Expiry</Button>
          <Button onClick={onInventory}>Reconcile</Button>
          <WorkspaceLink href="/purchases/returns">Supplier Return</WorkspaceLink>
          <span className="muted">{`${total} products`}</span>
        </Toolbar>
        <Table
          columns={[
            "#",
            "Product",
            "Category",
            "Manufacturer",
            numeric("Price"),
            "Status",
            numeric("Action"),
          ]}
          empty={placeholderFor(products, list, "Loading inventory...", "No products found.")}
        >
          {products.map((product, index) => (
            <tr key={product.id}>
              <td>{(query.page - 1) * PAGE_SIZE + index + 1}</td>
              <td>
                <strong>{product.name}</strong>
                <small>
                  {attribute(product, "formulation") ||
                    attribute(product, "genericName") ||
                    product.sku ||
                    "-"}
                </small>
              </td>
              <td>{product.category?.name ?? "-"}</td>
              <td>{attribute(product, "manufacturer") || "-"}</td>
              <td className="numeric">{rupees(product.regularPrice)}</td>
              <td>
                <ProductStatus status={product.status} />
              </td>
              <td className="numeric">
                {mayManage && (
                  <Button size="small" onClick={() => setEditing({ item: product })}>
                    Edit
                  </Button>
                )}
              </td>
            </tr>
          ))}
        </Table>
        <Pagination
          summary={rowRange(query.page, PAGE_SIZE, total)}
          page={query.page}
          pages={Math.ceil(total / PAGE_SIZE)}
          position={String(query.page)}
          onPage={(page) => change({ page })}
        />
      </Card>
    </>
  );
}
