import { useState } from "react";
import { matchesSearch, plural, sum } from "../bridge/values";
import { formatMoney, formatTimeLabel, lineAmount, roundMoney } from "../pricing";
import { runtime } from "../state/runtime";
import type { HeldSale } from "../state/types";
import {
  Button,
  Dialog,
  EmptyState,
  Field,
  IconButton,
  Input,
  Metric,
  Metrics,
  numeric,
  SearchInput,
  Table,
  useStore,
} from "../ui";
import { clearHeldSales, deleteHeldSale, holdCurrentSale, resumeHeldSale } from "./held-sales";
import { DialogNotice } from "./Notice";
import { cashierName } from "./sale";
import { closeDialog } from "./state";

export function HoldResumeDialog() {
  const { currentSale, heldSales, registerSession } = useStore(runtime);
  const [note, setNote] = useState("");
  const [search, setSearch] = useState("");
  const { items } = currentSale;
  const shown = heldSales.filter((held) =>
    matchesSearch(search, [held.token, held.note, held.totals.grandTotal]),
  );

  return (
    <Dialog
      title="Hold / Resume Sale"
      subtitle="Save the current sale and continue it later"
      icon="pause"
      size="large"
      className="hold-dialog"
      onClose={closeDialog}
      footer={
        <>
          <Button className="push" icon="trash" disabled={heldSales.length === 0} onClick={clearHeldSales}>
            Clear Held Sales
          </Button>
          <Button keyHint="Esc" onClick={closeDialog}>
            Cancel
          </Button>
        </>
      }
    >
      <DialogNotice />
      <Metrics>
        <Metric label="Current sale" value={plural(items.length, "item")} />
        <Metric label="Total amount" value={formatMoney(roundMoney(sum(items, lineAmount)))} />
        <Metric label="Cashier" value={cashierName()} />
        <Metric label="Counter" value={registerSession?.registerName ?? "Counter"} />
      </Metrics>
      <form
        className="hold-form"
        onSubmit={(event) => {
          event.preventDefault();
          holdCurrentSale(note);
        }}
      >
        <Field label="Hold note">
          <Input
            data-autofocus
            placeholder="Customer name, token number, or reason"
            value={note}
            onValue={setNote}
          />
        </Field>
        <Button variant="primary" type="submit" icon="pause" keyHint="Enter">
          Hold Current Sale
        </Button>
        <small>Held sales are saved locally and synced when online.</small>
      </form>
      <div className="toolbar">
        <h3>Held sales</h3>
        <SearchInput
          takesScans
          placeholder="Search held sale by token, customer, or amount..."
          value={search}
          onValue={setSearch}
        />
      </div>
      <Table
        label="Held sales"
        columns={[
          "Token",
          "Customer / Note",
          numeric("Time"),
          numeric("Items"),
          numeric("Amount"),
          numeric("Actions"),
        ]}
        empty={shown.length === 0 && <EmptyState icon="pause" title="No held sales" />}
      >
        {shown.map((held) => (
          <HeldSaleRow key={held.id} held={held} />
        ))}
      </Table>
    </Dialog>
  );
}

function HeldSaleRow({ held }: { held: HeldSale }) {
  const lines = held.items.map((line) => `${line.name} [${line.sku || line.productId}]`).join("; ");
  return (
    <tr>
      <td className="held-token">
        <strong>{held.token}</strong>
      </td>
      <td className="held-note">
        {held.note}
        <small title={lines}>{lines}</small>
      </td>
      <td className="numeric">{formatTimeLabel(new Date(held.createdAt))}</td>
      <td className="numeric">{plural(held.items.length, "item")}</td>
      <td className="numeric">
        <strong>{formatMoney(held.totals.grandTotal)}</strong>
      </td>
      <td className="numeric">
        <div className="row">
          <Button size="small" icon="play" onClick={() => resumeHeldSale(held.id)}>
            Resume
          </Button>
          <IconButton
            size="small"
            icon="trash"
            label={`Delete ${held.token}`}
            onClick={() => deleteHeldSale(held.id)}
          />
        </div>
      </td>
    </tr>
  );
}
