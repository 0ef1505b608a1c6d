import { useState } from "react";
import { Button, Checkbox, Dialog, Note } from "../../ui";

export function FactoryResetDialog({ onClose, onConfirm }: { onClose: () => void; onConfirm: () => void }) {
  const [understood, setUnderstood] = useState(false);

  function confirm() {
    onClose();
    onConfirm();
  }

  return (
    <Dialog
      alert
      title="Factory Reset?"
      icon="trash"
      closeLabel="Cancel Factory Reset"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="danger" disabled={!understood} onClick={confirm}>
            {"Delete Local Data & Reset"}
          </Button>
        </>
      }
    >
      <Note tone="danger" icon="bi-exclamation-triangle">
        {
          "This will remove all local POS data, including unsynced sales, pending refunds, sync conflicts, current and held sales, and saved login data. Unsynced changes will not reach the server. Data already on the server will not be deleted."
        }
      </Note>
      <p>A local recovery backup will be saved before deletion.</p>
      <Checkbox
        label="I understand and want to delete pending local data."
        checked={understood}
        onValue={setUnderstood}
      />
    </Dialog>
  );
}
