import { createContext, type ReactNode, use } from "react";
import { Button, Dialog } from "../../ui";
import type { Product } from "../types";

/** True inside a product editor that was opened from a purchase. */
export const PurchaseFlowContext = createContext(false);

export interface EditorProps {
  /** None for a new product. */
  product?: Product;
  initialName?: string;
  onCancel(): void;
  onSaved(product: Product): void;
}

interface EditorDialogProps extends Pick<EditorProps, "product" | "onCancel"> {
  busy?: boolean;
  onSubmit?(): void;
  /** Only "Cancel" by default. */
  footer?: ReactNode;
  children: ReactNode;
}

/** The frame of both product editors, also while they load. */
export function EditorDialog({ product, onCancel, footer, ...dialog }: EditorDialogProps) {
  return (
    <Dialog
      size="wide"
      className="product-editor-modal"
      icon="inventory"
      title={product ? "Edit Product" : "Add Product"}
      subtitle="Familiar item entry"
      closeLabel={use(PurchaseFlowContext) ? "Close product modal" : "Close product editor"}
      onClose={onCancel}
      footer={footer ?? <Button onClick={onCancel}>Cancel</Button>}
      {...dialog}
    />
  );
}
