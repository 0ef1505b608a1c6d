import { useState } from "react";
import { Button, Checkbox, Dialog, Field, StatusBanner, TextArea } from "../../ui";
import { type ArchiveRequest, archiveReceipts } from "./conflict-tools";

interface ArchiveConflictsDialogProps {
  request: ArchiveRequest;
  onDone: (outcome: string) => void;
  onClose: () => void;
}

export function ArchiveConflictsDialog({ request, onDone, onClose }: ArchiveConflictsDialogProps) {
  const [reason, setReason] = useState("");
  const [understood, setUnderstood] = useState(false);
  const [state, setState] = useState<"idle" | "saving" | "failed">("idle");
  const saving = state === "saving";
  const action = request.restore ? "Restore" : "Archive (not synced)";

  async function confirm() {
    setState("saving");
    try {
      onDone(await archiveReceipts(request, reason.trim()));
      onClose();
    } catch {
      setState("failed");
    }
  }

  return (
    <Dialog
      title={request.restore ? "Restore archived receipts" : "Archive conflict (not synced)"}
      icon="bi-archive"
      className="archive-dialog"
      busy={saving}
      onClose={onClose}
      footer={
        <>
          <Button disabled={saving} onClick={onClose}>
            Cancel
          </Button>
          <Button
            variant="primary"
            disabled={saving || !understood || reason.trim().length < 5}
            onClick={confirm}
          >
            {saving ? "Saving..." : action}
          </Button>
        </>
      }
    >
      <p>{`${request.ids.length} receipt(s). Original bills and audit history remain saved. This does not cancel the sale, sync it, refund money or change stock. Archived receipts will not retry until restored.`}</p>
      <Field label="Reason">
        <TextArea maxLength={500} value={reason} onValue={setReason} />
      </Field>
      <Checkbox
        label=" I understand these receipts remain unsynced."
        checked={understood}
        onValue={setUnderstood}
      />
      <StatusBanner
        variant="danger"
        message={
          state === "failed" &&
          "Action could not be confirmed. Refresh the conflict list before trying again."
        }
      />
    </Dialog>
  );
}
