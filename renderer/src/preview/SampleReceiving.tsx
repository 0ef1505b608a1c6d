// The preview's inventory screen: sample stock transfers, checked against what arrived. It sends no command.
import { useState } from "react";
import { matchesSearch, sum } from "../bridge/values";
import { SelectableRow } from "../management/common/tables";
import { formatDateLabel, formatTimeLabel } from "../pricing";
import { runtime, updateRuntime } from "../state/runtime";
import type { StockTransfer } from "../state/types";
import {
  Badge,
  Button,
  Card,
  EmptyState,
  type IconName,
  Input,
  Metric,
  Metrics,
  Note,
  NumberInput,
  numeric,
  ScreenHeader,
  SearchInput,
  Table,
  type Tone,
  Toolbar,
  useStore,
} from "../ui";

type TransferItem = StockTransfer["items"][number];

const differenceOf = (item: TransferItem) => item.receivedQuantity - item.sentQuantity;
const routeOf = (transfer: StockTransfer) => `${transfer.fromLocation} → ${transfer.toStore}`;
const sentAt = (transfer: StockTransfer) =>
  `${formatDateLabel(new Date(transfer.sentAt))} • ${formatTimeLabel(new Date(transfer.sentAt))}`;

const STATUS_LOOKS: Record<string, { icon: IconName; tone: Tone }> = {
  RECEIVED: { icon: "bi-check-circle-fill", tone: "success" },
  DISPUTED: { icon: "bi-exclamation-circle", tone: "danger" },
};

function TransferStatus({ status }: { status: string }) {
  const look = STATUS_LOOKS[status] ?? { icon: "bi-box-seam", tone: "info" };
  return (
    <Badge className={`inventory-${status.toLowerCase()}`} {...look}>
      {status.replaceAll("_", " ")}
    </Badge>
  );
}

export default function SampleReceiving() {
  const transfers = useStore(runtime, "inventoryTransfers");
  const [search, setSearch] = useState("");
  const [chosenId, choose] = useState("");
  const shown = transfers.filter(({ id, fromLocation, toStore, status }) =>
    matchesSearch(search, [id, fromLocation, toStore, status]),
  );
  const selected: StockTransfer | undefined = shown.find(({ id }) => id === chosenId) ?? shown[0];
  const change = (changes: Partial<StockTransfer>) =>
    updateRuntime({
      inventoryTransfers: transfers.map((transfer) =>
        transfer === selected ? { ...transfer, ...changes } : transfer,
      ),
    });

  return (
    <>
      <ScreenHeader
        title="Inventory Receiving"
        subtitle="Validate stock sent by merchant before it is added to store inventory."
      >
        <Note>Local receiving queue • mismatches are flagged for merchant review</Note>
      </ScreenHeader>
      <div className="split">
        {selected ? (
          <TransferDetail transfer={selected} change={change} />
        ) : (
          <Card>
            <EmptyState icon="inventory" title="No transfers found">
              Inventory sent to this store will appear here.
            </EmptyState>
          </Card>
        )}
        <Card flush>
          <Toolbar>
            <SearchInput
              placeholder="Search transfer, warehouse, or status"
              value={search}
              onValue={setSearch}
            />
          </Toolbar>
          <Table columns={["Transfer"]}>
            {shown.map((transfer) => (
              <SelectableRow
                key={transfer.id}
                selected={transfer === selected}
                onSelect={() => choose(transfer.id)}
              >
                <td>
                  <strong>{transfer.id}</strong> <TransferStatus status={transfer.status} />
                  <small>{routeOf(transfer)}</small>
                  <small>{`${transfer.items.length} items • ${sentAt(transfer)}`}</small>
                </td>
              </SelectableRow>
            ))}
          </Table>
        </Card>
      </div>
    </>
  );
}

function TransferDetail({
  transfer,
  change,
}: {
  transfer: StockTransfer;
  change(changes: Partial<StockTransfer>): void;
}) {
  const { items, status } = transfer;
  const mismatches = items.filter(differenceOf).length;
  const changeItem = (index: number, changes: Partial<TransferItem>) =>
    change({
      items: items.with(index, { ...items[index], ...changes }),
      status: status === "RECEIVED" ? "DRAFT" : status,
    });
  const receive = () =>
    change({
      receivedAt: new Date().toISOString(),
      receivedBy: "Preview Cashier",
      status: mismatches > 0 ? "DISPUTED" : "RECEIVED",
    });

  return (
    <Card title={`Transfer ${transfer.id}`} actions={<TransferStatus status={status} />}>
      <p className="muted">{`${routeOf(transfer)} • ${transfer.note}`}</p>
      <Metrics>
        <Metric label="Sent by" value={transfer.sentBy} />
        <Metric label="Sent at" value={sentAt(transfer)} />
        <Metric label="Lines" value={items.length} />
        <Metric label="Mismatch" value={mismatches} />
      </Metrics>
      <Table
        columns={[
          "Product",
          numeric("Sent"),
          { label: "Received", width: 110 },
          numeric("Difference"),
          "Note",
        ]}
      >
        {items.map((item, index) => (
          <tr key={item.productId} className={differenceOf(item) ? "flagged" : undefined}>
            <td>
              <strong>{item.name}</strong>
              <small>{`SKU/Barcode: ${item.sku || item.barcode || "-"}`}</small>
            </td>
            <td className="numeric">{item.sentQuantity}</td>
            <td>
              <NumberInput
                aria-label={`Received ${item.name}`}
                emptyAs={0}
                value={item.receivedQuantity}
                onValue={(count) => changeItem(index, { receivedQuantity: Number(count) })}
              />
            </td>
            <td className="numeric">{`${differenceOf(item) > 0 ? "+" : ""}${differenceOf(item)}`}</td>
            <td>
              <Input
                placeholder={differenceOf(item) ? "Mismatch reason" : "Optional"}
                value={item.note ?? ""}
                onValue={(note) => changeItem(index, { note })}
              />
            </td>
          </tr>
        ))}
      </Table>
      <Metrics>
        <Metric label="Total sent qty" value={sum(items, (item) => item.sentQuantity)} />
        <Metric label="Total received qty" value={sum(items, (item) => item.receivedQuantity)} />
        <Metric
          label="Stock movement"
          value={["RECEIVED", "DISPUTED"].includes(status) ? "Recorded" : "Pending"}
        />
      </Metrics>
      <div className="row end">
        <Button onClick={() => change({ status: "DRAFT" })}>Save Draft</Button>
        <Button variant="primary" onClick={receive}>
          Validate & Receive
        </Button>
      </div>
    </Card>
  );
}
