import type { ReactNode } from "react";
import { Badge, Card, Figure, Figures } from "../../ui";
import { ProductCell, ProductPicture } from "../common/pictures";
import { stockLevel } from "../common/tables";
import { codeAsWords, rupees } from "../format";
import { attribute, thresholdOf } from "../product";
import type { Product } from "../types";

const genericNameOf = (product: Product) =>
  attribute(product, "genericName") || attribute(product, "formulation");

export function ProductStatus({ status = "ACTIVE" }: Pick<Product, "status">) {
  return <Badge tone={status === "ACTIVE" ? "success" : "neutral"}>{codeAsWords(status)}</Badge>;
}

function Stock({ product }: { product: Product }) {
  const quantity = product.inventory?.[0]?.quantity;
  if (quantity === undefined) return <Badge>—</Badge>;
  const { tone, label } = stockLevel(quantity, thresholdOf(product));
  return (
    <Badge tone={tone} title={label}>
      {quantity}
    </Badge>
  );
}

export function ProductCells({ product, picture }: { product: Product; picture?: string }) {
  return (
    <>
      <td>
        <ProductCell picture={<ProductPicture item={product} cached={picture} />} name={product.name}>
          {genericNameOf(product) || product.sku}
        </ProductCell>
      </td>
      <td>{product.category?.name ?? "—"}</td>
      <td className="numeric">{rupees(product.regularPrice)}</td>
      <td className="numeric">
        <Stock product={product} />
      </td>
      <td>
        <ProductStatus status={product.status} />
      </td>
    </>
  );
}

export function SelectedProduct({
  product,
  picture,
  children,
}: {
  product: Product;
  picture?: string;
  children: ReactNode;
}) {
  return (
    <Card title="Selected Product">
      <div className="large-picture">
        <ProductCell picture={<ProductPicture item={product} cached={picture} />} name={product.name}>
          {genericNameOf(product)}
        </ProductCell>
      </div>
      <Figures>
        <Figure label="Stock">
          <Stock product={product} />
        </Figure>
        <small>{`Low stock alert: ${thresholdOf(product)}`}</small>
        <Figure label="Category">{product.category?.name ?? "—"}</Figure>
        <Figure label="Brand">{product.brand || "—"}</Figure>
      </Figures>
      {children}
    </Card>
  );
}
