import "./cart.css";
import { type KeyboardEvent, useCallback, useEffect, useRef, useState } from "react";
import { clamp, plural, sum } from "../../bridge/values";
import { type CartLine, findLine, isPharmacyItem } from "../../pricing";
import { useProductImages } from "../../products/images";
import { Badge, Button, classes, EmptyState, focusAndSelect, Icon, numeric, Table, useStore } from "../../ui";
import { modes } from "../modes";
import { removeFromSale } from "../sale";
import { counter } from "../state";
import { CartRow } from "./CartRow";

interface CartTableProps {
  lines: CartLine[];
  keyboardDisabled: boolean;
  onFindItem: () => void;
}

export function CartTable({ lines, keyboardDisabled, onFindItem }: CartTableProps) {
  const { pharmacy: pharmacyMode, productImages, dairyLayout } = useStore(modes);
  const shortageIds = useStore(counter, "shortageIds");
  const notice = useStore(counter, "notice");
  const images = useProductImages(productImages ? lines.map((line) => line.productId) : []);
  const { panel, selectedId, select, onKeyDown } = useRowSelection(lines, keyboardDisabled);

  const pharmacy = pharmacyMode || lines.some(isPharmacyItem);
  const brief = pharmacy || dairyLayout;
  const removeHead = productImages ? <span role="img" aria-label="Remove item" /> : "Remove";
  const layout = pharmacy ? "pharmacy-sale" : productImages && !dairyLayout && "balanced-sale";

  return (
    <section
      ref={panel}
      className={classes("card card-flush sale-table-panel", layout)}
      aria-label="Current Sale"
      onKeyDown={onKeyDown}
    >
      <header className="card-header">
        <Icon name="cart" />
        <h2>Current Sale</h2>
        <Badge>
          {plural(
            sum(lines, (line) => line.quantity),
            "item",
          )}
        </Badge>
        <span className="cart-news" role="status">
          {notice.tone === "success" && (
            <Badge tone="success" icon="check" title={notice.message}>
              <span>{notice.message.endsWith(" added to sale") ? "Added" : notice.message}</span>
            </Badge>
          )}
        </span>
        <Button variant="primary" icon="search" keyHint="F2" aria-label="Find Item" onClick={onFindItem}>
          <span className="cart-find-label">Find Item</span>
        </Button>
      </header>
      <Table
        columns={[
          { label: "#", width: 1 },
          "Item",
          { label: brief ? "Qty" : "Qty/Wt", align: "center", width: 1 },
          numeric("Unit Price"),
          numeric(brief ? "Disc." : "Discount"),
          numeric("Subtotal"),
          numeric(brief ? "Action" : removeHead, 1),
        ]}
        empty={
          lines.length === 0 && (
            <EmptyState icon="cart" title="No items in this sale">
              Scan barcode or select a product to start this sale.
            </EmptyState>
          )
        }
      >
        {lines.map((line, index) => (
          <CartRow
            key={line.productId}
            line={line}
            position={index + 1}
            pharmacy={pharmacy}
            image={images[line.productId]}
            selected={line.productId === selectedId}
            named={shortageIds.includes(line.productId)}
            onSelect={select}
          />
        ))}
      </Table>
    </section>
  );
}

/** One row is selected: the one last added to or moved to. Its quantity has the keyboard when nothing else has. */
function useRowSelection(lines: CartLine[], disabled: boolean) {
  const panel = useRef<HTMLElement>(null);
  const recent = useStore(counter, "recentItem");
  const [picked, setPicked] = useState({ productId: "", since: recent });
  const wanted = picked.since === recent ? picked.productId : recent?.productId;
  const selectedId = (findLine(lines, wanted ?? "") ?? lines[0])?.productId;
  const select = useCallback(
    (productId: string) => setPicked({ productId, since: counter.get().recentItem }),
    [],
  );

  useEffect(() => {
    const row = selectedId ? panel.current?.querySelector(".is-recent") : null;
    row?.scrollIntoView({ block: "nearest" });
    const focused = document.activeElement;
    const free = focused === document.body || (panel.current?.contains(focused) && !row?.contains(focused));
    if (!disabled && free) focusAndSelect(row?.querySelector("input"));
  }, [selectedId, disabled]);

  function onKeyDown(event: KeyboardEvent) {
    const inRow = (event.target as Element).closest(".sale-table-row");
    if (!inRow || disabled || event.altKey || event.ctrlKey || event.metaKey) return;
    const at = lines.findIndex((line) => line.productId === selectedId);
    if (event.key === "ArrowUp" || event.key === "ArrowDown") {
      event.preventDefault();
      select(lines[clamp(at + (event.key === "ArrowUp" ? -1 : 1), 0, lines.length - 1)].productId);
    } else if (event.key === "Delete") {
      event.preventDefault();
      if (event.repeat) return;
      select((lines[at + 1] ?? lines[at - 1])?.productId ?? "");
      removeFromSale(selectedId);
    }
  }

  return { panel, selectedId, select, onKeyDown };
}
