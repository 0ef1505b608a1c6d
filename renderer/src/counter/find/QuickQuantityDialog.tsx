import { type KeyboardEvent, useRef, useState } from "react";
import { type CounterProduct, perUnit, roundMoney, saleUnitPrice } from "../../pricing";
import {
  Button,
  Dialog,
  extendsRefusedPoint,
  Field,
  Figure,
  Figures,
  Input,
  type RefusedPoint,
  refusedPoint,
  refuseScan,
  useScanHold,
  useScanTaker,
} from "../../ui";
import { findScanned } from "../state";
import { priceText, unitLabelOf } from "./prices";

/** What a scan adds, unless the cashier types another quantity. */
const SCANNED_QUANTITY = 1;

interface QuickQuantityDialogProps {
  product: CounterProduct;
  available: number;
  onAdd: (quantity: number) => void;
  onClose: () => void;
}

export function QuickQuantityDialog({ product, available, onAdd, onClose }: QuickQuantityDialogProps) {
  const [quantity, setQuantity] = useState(SCANNED_QUANTITY);
  const [refused, setRefused] = useState(false);
  const [point, setPoint] = useState<RefusedPoint>();
  const added = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  const unit = unitLabelOf(product);
  const valid = quantity <= available;
  const limit =
    available < 1 ? "No remaining stock is available." : `Enter a whole quantity from 1 to ${available}.`;

  const acceptable = (text: string) =>
    /^[1-9]\d*$/.test(text) && Number(text) <= available && !extendsRefusedPoint(point, text);

  /**
   * A letter typed into the count is a slip of the finger, not a wish to see the error. A point is
   * meant: it reaches the field as typed, where the count refuses it aloud, with the digits that
   * follow it. A scan's point never gets there, so it says nothing while the scan goes on.
   */
  function refuseLetter(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key.length !== 1 || /[\d.,]/.test(event.key) || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
  }

  function refuse(text: string) {
    setRefused(true);
    setPoint(point ?? refusedPoint(String(quantity), text));
  }

  function change(text: string) {
    setRefused(false);
    setPoint(undefined);
    setQuantity(Number(text));
  }

  function add() {
    if (!valid || added.current) return;
    added.current = true;
    onAdd(quantity);
    onClose();
  }

  // The next product's scan says that this one is done at the quantity it came with. A quantity that
  // the cashier typed waits for their Enter or Cancel, and one that can't be added for its mending.
  const confirmedByScan = valid && !refused && quantity === SCANNED_QUANTITY;
  useScanHold(!confirmedByScan);
  useScanTaker(field, (code) => {
    if (!confirmedByScan) return refuseScan();
    add();
    return findScanned(code);
  });

  return (
    <Dialog
      title="Add to Sale"
      subtitle={product.name}
      icon="cart"
      size="small"
      closeLabel="Close quantity popup"
      onClose={onClose}
      onSubmit={add}
      onKeyDown={(event) => event.key === "Enter" && event.repeat && event.preventDefault()}
      footer={
        <>
          <Button keyHint="Esc" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" type="submit" keyHint="Enter" disabled={!valid}>
            Add
          </Button>
        </>
      }
    >
      <Figure label={`Available: ${available} ${unit}`}>
        {perUnit(
          priceText(() => saleUnitPrice(product)),
          unit,
        )}
      </Figure>
      <Field label="Quantity" error={(refused || !valid) && limit} hint={"\u00a0"}>
        <Input
          ref={field}
          aria-label="Quantity"
          className="input-large"
          inputMode="numeric"
          suffix={unit}
          value={quantity}
          allows={acceptable}
          onValue={change}
          onRefuse={refuse}
          onKeyDown={refuseLetter}
        />
      </Field>
      <Figures>
        <Figure label="Line total" total>
          {priceText(() => roundMoney(saleUnitPrice(product) * quantity))}
        </Figure>
      </Figures>
    </Dialog>
  );
}
