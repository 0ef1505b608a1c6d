import { type ReactNode, useEffect, useRef } from "react";
import { isOwner } from "../../bridge/permissions";
import { optionalNumber, textOrEmpty } from "../../bridge/values";
import {
  type CartLine,
  type CounterProduct,
  configuredBasePrice,
  formatMoney,
  packagingNotice,
  perUnit,
  productDetailValue,
  remainingStock,
  retailUnitPrice,
  saleUnitPrice,
  variantSummary,
} from "../../pricing";
import { useProductImages } from "../../products/images";
import { ProductThumbnail } from "../../products/ProductThumbnail";
import { signedInUser } from "../../state/navigation";
import { Badge, type Column, classes, numeric, Table, useStore } from "../../ui";
import { unavailableReason } from "../availability";
import { formulationOf } from "../cart/CartRow";
import { modes } from "../modes";
import { priceText, unitLabelOf } from "./prices";

const PHARMACY_COLUMNS: (string | Column)[] = [
  // A medicine's name is what the cashier reads first: it must not wrap while Formulation has room.
  { label: "Item", width: "30%" },
  "Formulation",
  "Manufacturer",
  "Company",
  numeric("Stock"),
  numeric("P. Price"),
  numeric("S. Price"),
  numeric("U. Price"),
  { ...numeric("Pcs / Pack"), title: "Catalog pieces per pack; not available stock or a conversion factor" },
];

interface SearchResultsProps {
  products: CounterProduct[];
  lines: CartLine[];
  pharmacy: boolean;
  selectedId?: string;
  empty: ReactNode;
  onPick: (productId: string) => void;
}

export function SearchResults({ products, lines, pharmacy, selectedId, empty, onPick }: SearchResultsProps) {
  const owner = isOwner(useStore(signedInUser));
  const images = useProductImages(useStore(modes, "productImages") ? products.map(({ id }) => id) : []);
  const selectedRow = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    if (selectedId) selectedRow.current?.scrollIntoView({ block: "nearest" });
  }, [selectedId]);

  const retailColumns = [
    "Item",
    "SKU / Barcode",
    numeric("Stock"),
    owner && numeric("Retail"),
    numeric("Sale Price"),
  ];
  return (
    <Table
      className={classes(
        "scan-results-table",
        owner ? "owner-prices" : "sale-only",
        pharmacy && "pharmacy-list",
      )}
      columns={pharmacy ? PHARMACY_COLUMNS : retailColumns}
      empty={empty}
    >
      {products.map((product) => {
        const reason = unavailableReason(product, lines);
        const selected = product.id === selectedId;
        const stock = (
          <td className="numeric">
            <Badge tone={reason ? "danger" : "success"} className={classes("stock-pill", reason && "low")}>
              {remainingStock(product, lines)} {pharmacy && unitLabelOf(product)}
            </Badge>
          </td>
        );
        return (
          <tr
            key={product.id}
            ref={selected ? selectedRow : undefined}
            className={classes(selected && "search-selected selected", reason && "unavailable")}
            title={pharmacy ? pharmacyTitle(product, reason) : reason || `Add ${product.name}`}
            onClick={() => reason || onPick(product.id)}
          >
            <td>
              <button
                type="button"
                className="item-cell"
                tabIndex={-1}
                disabled={reason !== ""}
                aria-pressed={selected}
              >
                {!pharmacy && (
                  <ProductThumbnail image={images[product.id]}>{initialsOf(product.name)}</ProductThumbnail>
                )}
                <ProductName product={product} />
              </button>
            </td>
            {pharmacy ? (
              <PharmacyCells product={product} stock={stock} />
            ) : (
              <RetailCells product={product} stock={stock} owner={owner} />
            )}
          </tr>
        );
      })}
    </Table>
  );
}

function initialsOf(name: string): string {
  const words = name.split(/\s+/).filter(Boolean).slice(0, 2);
  return words.map((word) => word[0].toUpperCase()).join("") || "P";
}

function pharmacyTitle({ name, pharmacy }: CounterProduct, reason: string): string {
  const expiry = pharmacy?.nearestExpiryDate ?? "-";
  return `${name}; ${reason || "Available"}; Expiry: ${expiry}; Batch: ${pharmacy?.nextBatchNo ?? "-"}`;
}

function ProductName({ product }: { product: CounterProduct }) {
  const summary = variantSummary(product);
  const notice = packagingNotice({ ...product, retailPackagingEnabled: modes.get().retailPackaging });
  return (
    <span>
      <strong title={[product.name, summary, notice].filter(Boolean).join("; ")}>{product.name}</strong>
      {summary && <small>{summary}</small>}
    </span>
  );
}

function RetailCells({
  product,
  stock,
  owner,
}: {
  product: CounterProduct;
  stock: ReactNode;
  owner: boolean;
}) {
  return (
    <>
      <td className="muted">{product.barcode || product.sku || "-"}</td>
      {stock}
      {owner && <td className="numeric muted">{priceText(() => retailUnitPrice(product))}</td>}
      <td className="numeric">
        <strong>{formatMoney(product.salePrice ?? product.unitPrice)}</strong>
      </td>
    </>
  );
}

function PharmacyCells({ product, stock }: { product: CounterProduct; stock: ReactNode }) {
  const detail = (key: string) => productDetailValue(product, key);
  const unit = unitLabelOf(product);
  const cost = optionalNumber(detail("costPrice")) ?? -1;
  const pieces = optionalNumber(detail("piecesPerPack")) ?? 0;
  return (
    <>
      <td>{formulationOf(product) || "-"}</td>
      <td>{textOrEmpty(detail("manufacturer")) || "-"}</td>
      <td>{textOrEmpty(detail("companyName")) || "-"}</td>
      {stock}
      <td className="numeric muted">{cost >= 0 ? formatMoney(cost) : "Unknown"}</td>
      <td className="numeric" title={unit ? undefined : "Catalog price; stock/price basis unknown"}>
        {perUnit(formatMoney(product.salePrice ?? product.unitPrice), unit)}
      </td>
      {configuredBasePrice(product) === undefined ? (
        <td
          className="numeric muted"
          title="Stock/price basis unknown. Configure stock units before loose sales."
        >
          Not configured
        </td>
      ) : (
        <td className="numeric" title="Price per configured base selling unit">
          <strong>
            {perUnit(
              priceText(() => saleUnitPrice(product)),
              unit,
            )}
          </strong>
        </td>
      )}
      <td className="numeric">{Number.isInteger(pieces) && pieces > 0 ? pieces : "-"}</td>
    </>
  );
}
