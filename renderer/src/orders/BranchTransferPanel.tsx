import { type FormEvent, useState } from "react";
import { friendlyErrorText } from "../bridge/errors";
import type { OnlineOrder } from "../commands/online-order";
import { routeManagementRequest } from "../management/requests";
import { Button, Field, FieldRow, Input, Select, StatusBanner, useLoaded } from "../ui";
import { reloadAfterTransfer } from "./order-actions";

interface Branch {
  id: string;
  name: string;
  city?: string | null;
}

const REASONS = [
  { value: "NO_STOCK", label: "Stock unavailable" },
  { value: "NO_RIDER", label: "Rider unavailable" },
  { value: "OTHER", label: "Other reason" },
];

async function loadTransfer(orderPath: string) {
  const [{ branches }, { updatedAt }] = await Promise.all([
    routeManagementRequest<{ branches: Branch[] }>(`${orderPath}/branches`),
    routeManagementRequest<{ updatedAt: string }>(orderPath),
  ]);
  return { branches, updatedAt };
}

export function BranchTransferPanel({ order }: { order: OnlineOrder }) {
  const orderPath = `/merchant/orders/${encodeURIComponent(order.backendId)}`;
  const { value: loaded, error: loadError } = useLoaded(() => loadTransfer(orderPath), orderPath);
  const [form, setForm] = useState(() => ({
    targetStoreId: "",
    reasonCode: "NO_STOCK",
    reasonText: "",
    idempotencyKey: crypto.randomUUID(),
  }));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  // The key belongs to these details: trying them again can't transfer twice.
  const edit = (change: Partial<typeof form>) =>
    setForm({ ...form, ...change, idempotencyKey: crypto.randomUUID() });
  const needsDetails = form.reasonCode === "OTHER";
  const ready = form.targetStoreId !== "" && (!needsDetails || form.reasonText.trim() !== "");
  const branches = (loaded?.branches ?? []).map(({ id, name, city }) => ({
    value: id,
    label: city ? `${name} · ${city}` : name,
  }));

  async function transfer(event: FormEvent) {
    event.preventDefault();
    if (busy || !ready) return;
    setBusy(true);
    try {
      const body = { ...form, expectedUpdatedAt: loaded?.updatedAt };
      await routeManagementRequest(`${orderPath}/transfer`, { method: "POST", body });
      await reloadAfterTransfer(order);
    } catch (failure) {
      setError(friendlyErrorText(failure, "Transfer failed. Refresh the order before trying again."));
    }
    setBusy(false);
  }

  return (
    <form className="stack branch-transfer" onSubmit={transfer}>
      <small>All items will be reserved at the receiving branch. Prices and quantities stay the same.</small>
      <FieldRow>
        <Field
          label="Receiving branch"
          hint={loaded && branches.length === 0 && "No other branch is accepting orders."}
        >
          <Select
            options={[{ value: "", label: "Select branch" }, ...branches]}
            value={form.targetStoreId}
            onValue={(targetStoreId) => edit({ targetStoreId })}
          />
        </Field>
        <Field label="Reason">
          <Select options={REASONS} value={form.reasonCode} onValue={(reasonCode) => edit({ reasonCode })} />
        </Field>
        <Field label={needsDetails ? "Reason details" : "Note (optional)"}>
          <Input maxLength={500} value={form.reasonText} onValue={(reasonText) => edit({ reasonText })} />
        </Field>
      </FieldRow>
      <StatusBanner
        variant="danger"
        message={loadError === undefined ? error : friendlyErrorText(loadError, "Could not load branches.")}
      />
      <Button variant="primary" type="submit" disabled={busy || !ready}>
        {busy ? "Transferring…" : "Confirm transfer"}
      </Button>
    </form>
  );
}
