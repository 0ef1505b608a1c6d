import type { KeyboardEvent } from "react";
import { Button, Dialog } from "../ui";
import { clearSale } from "./sale";
import { closeDialog } from "./state";

function confirmOnEnter(event: KeyboardEvent) {
  if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
  event.preventDefault();
  if (!event.repeat) clearSale();
}

export function ClearSaleDialog() {
  return (
    <Dialog
      alert
      title="Clear current sale?"
      icon="trash"
      size="small"
      onClose={closeDialog}
      onKeyDown={confirmOnEnter}
      footer={
        <>
          <Button keyHint="Esc" onClick={closeDialog}>
            No
          </Button>
          <Button data-autofocus variant="danger" keyHint="Enter" onClick={clearSale}>
            Yes
          </Button>
        </>
      }
    >
      <p>Remove all items from this sale? Completed receipts and held sales will not be changed.</p>
    </Dialog>
  );
}
