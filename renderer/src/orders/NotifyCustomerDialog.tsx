import { useState } from "react";
import type { OnlineOrder } from "../commands/online-order";
import { Button, Dialog, Field, Note, TextArea } from "../ui";
import { customerUpdateText, isEditable } from "./order-rules";
import { markCustomerApproved } from "./partial-steps";

export function NotifyCustomerDialog({ order, onClose }: { order: OnlineOrder; onClose: () => void }) {
  const [message, setMessage] = useState(() => customerUpdateText(order));
  return (
    <Dialog
      title="Notify Customer"
      subtitle={`${order.customerName} • ${order.phone}`}
      icon="bi-chat-dots"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!isEditable(order)} onClick={() => markCustomerApproved(order)}>
            Mark Customer Approved
          </Button>
        </>
      }
    >
      <Field label="Message">
        <TextArea rows={7} value={message} onValue={setMessage} />
      </Field>
      <Note>Placeholder only: this records a local customer notification event for Phase 2 sync.</Note>
    </Dialog>
  );
}
