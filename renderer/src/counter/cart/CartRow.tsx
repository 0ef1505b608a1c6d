import { type MouseEvent, memo } from "react";
import { firstText } from "../../bridge/values";
import {
  baseUnitLabel,
  type CartLine,
  type Described,
  formatMoney,
  lineAmount,
  lineDiscountAmount,
  lineDisplayName,
  perUnit,
  productDetailValue,
  roundMoney,
  unitSelectionText,
  variantSummary,
} from "../../pricing";
import { ProductThumbnail } from "../../products/ProductThumbnail";
import { Button, classes, focusAndSelect, isWithin, QuantityStepper } from "../../ui";
import { openItemDetails } from "../line-metadata";
import { changeQuantity, removeFromSale } from "../sale";

interface CartRowProps {
  line: CartLine;
  position: number;
  pharmacy: boolean;
  image?: string;
  selected: boolean;
  /** The last stock conflict named this line. */
  named: boolean;
  onSelect: (productId: string) => void;
}

export function formulationOf(item: Described): string {
  return firstText(productDetailValue(item, "formulationName"), productDetailValue(item, "genericName"));
}

function lineDetailText(line: CartLine, pharmacy: boolean): string {
  if (pharmacy) return formulationOf(line);
  return [variantSummary(line), line.sku, line.barcode].filter(Boolean).join(" | ") || "-";
}

function shortageText({ inventoryQuantity: stock, quantity }: CartLine, named: boolean): string {
  if (typeof stock === "number" && stock < quantity) {
    return stock <= 0
      ? "Now out of stock. Remove this item to continue."
      : `Only ${stock} available now. Reduce quantity to continue.`;
  }
  return named ? "Stock changed. Check availability and adjust this item." : "";
}

/** Memoised: a scan then costs one row, however long the cart is. */
export const CartRow = memo(function CartRow(props: CartRowProps) {
  const { line, position, pharmacy, image, selected, named, onSelect } = props;
  const { productId } = line;
  const name = lineDisplayName(line, pharmacy);
  const detail = lineDetailText(line, pharmacy);
  const units = unitSelectionText(line);
  const shortage = shortageText(line, named);
  const discount = lineDiscountAmount(line);

  function click(event: MouseEvent) {
    onSelect(productId);
    if (!isWithin(event.target, "button, input")) focusAndSelect(event.currentTarget.querySelector("input"));
  }

  return (
    <tr
      className={classes(
        "sale-table-row",
        selected && "is-recent selected",
        shortage && "stock-shortage flagged",
      )}
      onClick={click}
      onFocus={() => selected || onSelect(productId)}
      data-screen-focus={selected || undefined}
    >
      <td className="muted">{position}</td>
      <td>
        <div className="item-cell">
          {image && <ProductThumbnail image={image} />}
          <div>
            {pharmacy || line.details?.retailPackagingConfig ? (
              <button
                type="button"
                className="item-link"
                title="Item details"
                onClick={() => openItemDetails(productId)}
              >
                {name}
              </button>
            ) : (
              <strong>{name}</strong>
            )}
            {detail && <small>{detail}</small>}
            {units && <small className="item-units">{units}</small>}
            {shortage && <small className="field-error">{shortage}</small>}
          </div>
        </div>
      </td>
      <td>
        <QuantityStepper
          value={line.quantity}
          minimum={1}
          maximum={line.inventoryQuantity}
          onValue={(quantity) => changeQuantity(productId, quantity)}
        />
      </td>
      <td className="numeric">{perUnit(formatMoney(line.unitPrice), baseUnitLabel(line).toLowerCase())}</td>
      <td className={classes("numeric line-discount", !discount && "is-none")}>
        {discount ? formatMoney(discount) : "-"}
      </td>
      <td className="numeric line-amount">
        <strong>{formatMoney(roundMoney(lineAmount(line)))}</strong>
      </td>
      <td className="numeric">
        <Button
          variant="ghost"
          size="small"
          className="line-remove"
          icon="trash"
          keyHint="Del"
          tabIndex={-1}
          aria-label={`Remove ${name}`}
          title={`Remove ${name}${selected ? " (Del)" : ""}`}
          onClick={() => removeFromSale(productId)}
        />
      </td>
    </tr>
  );
});
