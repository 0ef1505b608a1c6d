import { useState } from "react";
import { isRetailMerchantType } from "../../pricing";
import { useProductImages } from "../../products/images";
import { Button } from "../../ui";
import { Combobox, type ComboOption } from "../common/Combobox";
import { RetryBanner } from "../common/controls";
import { PurchaseFlowContext } from "../common/EditorDialog";
import { ProductCell, ProductPicture } from "../common/pictures";
import { useMayManageProducts, useRemote } from "../hooks";
import { PharmacyProductEditor } from "../pharmacy/PharmacyProductEditor";
import { stockOf } from "../product";
import { cloud, withQuery } from "../requests";
import { ProductEditorLoader } from "../retail/RetailProductEditor";
import type { Product } from "../types";

/** Finds a product to receive, or creates one. */
export function ProductSearch({
  merchantType,
  onAdd,
}: {
  merchantType: string;
  onAdd(product: Product): void;
}) {
  const mayCreate = useMayManageProducts();
  const [text, setText] = useState("");
  const [focused, setFocused] = useState(false);
  const [creating, setCreating] = useState(false);
  const search = text.trim();
  const results = useRemote(
    async (signal) =>
      search ? cloud.list<Product>(withQuery("/merchant/purchases/products", { search }), signal) : [],
    [search],
    250,
  );
  const products = results.loading ? [] : (results.value ?? []);
  const pictures = useProductImages(products.map(({ id }) => id));
  const Editor = isRetailMerchantType(merchantType) ? ProductEditorLoader : PharmacyProductEditor;

  function add(product: Product) {
    setText("");
    setCreating(false);
    onAdd(product);
  }

  const options: ComboOption[] = products.map((product) => ({
    key: product.id,
    pick: () => add(product),
    label: (
      <span className="row spread">
        <ProductCell
          picture={<ProductPicture item={product} cached={pictures[product.id]} />}
          name={product.name}
        >
          {`${product.sku || product.barcode || ""} · stock ${stockOf(product)}`}
        </ProductCell>
        <b>Add</b>
      </span>
    ),
  }));
  const foundNothing = !results.loading && !results.error && products.length === 0;
  if (foundNothing && mayCreate)
    options.push({ key: "new", label: "Add new product", isAction: true, pick: () => setCreating(true) });

  function status() {
    if (results.loading) return "Searching catalog...";
    if (foundNothing) return "No matching product";
    return results.error ? (
      <RetryBanner
        error="Could not search products. Please try again."
        label="Retry Search"
        onRetry={results.reload}
      />
    ) : null;
  }

  return (
    <Combobox
      icon="search"
      aria-label="Search receiving products"
      data-takes-scans="query"
      placeholder="Search product, SKU or barcode..."
      value={text}
      onValue={setText}
      open={focused && search !== ""}
      onOpen={setFocused}
      options={options}
      status={status()}
    >
      <Button
        icon="plus"
        disabled={!mayCreate}
        title={mayCreate ? "Add product" : "Product management permission is required"}
        onClick={() => setCreating(true)}
      >
        New product
      </Button>
      {creating && (
        <PurchaseFlowContext value={true}>
          <Editor initialName={search} onCancel={() => setCreating(false)} onSaved={add} />
        </PurchaseFlowContext>
      )}
    </Combobox>
  );
}
