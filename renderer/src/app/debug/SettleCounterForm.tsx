import { useState } from "react";
import type { HoldingCounter } from "../../commands/sync";
import { Button, Checkbox, Field, StatusBanner, TextArea } from "../../ui";
import { counterName } from "./lost-counters";

interface SettleCounterFormProps {
  counter: HoldingCounter;
  onSettle: (reason: string) => Promise<void>;
  onCancel: () => void;
}

export function SettleCounterForm({ counter, onSettle, onCancel }: SettleCounterFormProps) {
  const [reason, setReason] = useState("");
  const [understood, setUnderstood] = useState(false);
  const [saving, setSaving] = useState(false);
  const [failure, setFailure] = useState<unknown>();

  async function confirm() {
    setSaving(true);
    setFailure(undefined);
    try {
      await onSettle(reason.trim());
    } catch (error) {
      setFailure(error);
      setSaving(false);
    }
  }

  return (
    <section className="lost-counter" aria-label={`Settle ${counterName(counter)}`}>
      <p>{`${counter.sales.length} sale(s) of ${counterName(counter)}. They stay unsynced and stop holding up the stock refreshes. If the counter comes back, it still uploads them once. Until the cloud has them, the shop's stock counts their units as unsold.`}</p>
      <Field label="Reason">
        <TextArea maxLength={500} value={reason} onValue={setReason} />
      </Field>
      <Checkbox
        label=" I understand these sales stay unsynced until their counter comes back."
        checked={understood}
        onValue={setUnderstood}
      />
      <StatusBanner variant="danger" message={failure} />
      <footer>
        <Button disabled={saving} onClick={onCancel}>
          Back
        </Button>
        <Button
          variant="danger"
          disabled={saving || !understood || reason.trim().length < 5}
          onClick={confirm}
        >
          {saving ? "Saving..." : "Settle (not synced)"}
        </Button>
      </footer>
    </section>
  );
}
