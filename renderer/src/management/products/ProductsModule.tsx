import { lazy, Suspense } from "react";
import { isRetailMerchantType } from "../../pricing";
import { LoadingState } from "../../ui";
import { readMerchantType, useRemote } from "../hooks";
import { SimpleProductList } from "./SimpleProductList";

const ProductCatalogScreen = lazy(() => import("./ProductCatalogScreen"));

export function ProductsModule({
  pharmacy,
  editProductId,
  onAdjust,
}: {
  pharmacy: boolean;
  editProductId?: string;
  onAdjust(): void;
}) {
  const type = useRemote(readMerchantType);
  const loading = <LoadingState title="Loading products..." />;
  if (!pharmacy && type.loading) return loading;
  if (!pharmacy && !isRetailMerchantType(type.value)) return <SimpleProductList onInventory={onAdjust} />;
  return (
    <Suspense fallback={loading}>
      <ProductCatalogScreen
        key={editProductId}
        retail={!pharmacy}
        initialEditProductId={editProductId}
        onAdjust={onAdjust}
      />
    </Suspense>
  );
}
