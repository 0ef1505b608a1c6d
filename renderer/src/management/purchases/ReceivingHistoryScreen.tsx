import { useState } from "react";
import { numberOrZero, sum } from "../../bridge/values";
import {
  Button,
  Card,
  EmptyState,
  Field,
  Input,
  Metric,
  Metrics,
  numeric,
  ScreenHeader,
  Select,
  Table,
} from "../../ui";
import { RetryBanner } from "../common/controls";
import { TypedDateField } from "../common/TypedDateField";
import { placeholderFor, SelectableRow } from "../common/tables";
import { wholeDate } from "../common/typed-date";
import { formatDay, isWithinDays, rupees, utcDay } from "../format";
import { useFields, useRemote } from "../hooks";
import { WorkspaceLink } from "../navigation";
import { cloud, withQuery } from "../requests";
import type { Receipt, Vendor } from "../types";
import { ReceiptDetail } from "./ReceiptDetail";

const NO_FILTER = {
  search: "",
  vendorId: "",
  receivedFrom: "",
  receivedTo: "",
  invoiceFrom: "",
  invoiceTo: "",
};

async function loadHistory({ vendorId, search }: typeof NO_FILTER) {
  const path = withQuery("/merchant/purchases", {
    vendorId: vendorId || undefined,
    search: search.trim() || undefined,
  });
  const [vendors, receipts] = await Promise.all([
    cloud.list<Vendor>("/merchant/vendors"),
    cloud.list<Receipt>(path),
  ]);
  return { vendors, receipts };
}

export function ReceivingHistoryScreen() {
  const { values: filter, setValues, bind } = useFields(NO_FILTER);
  const history = useRemote(() => loadHistory(filter));
  // Each selection counts, so that choosing a receipt again loads what failed before.
  const [selection, select] = useState({ id: "", count: 0 });

  const { vendors = [], receipts: all = [] } = history.value ?? {};
  const receipts = all.filter(
    ({ receivedAt, invoiceDate }) =>
      isWithinDays(utcDay(receivedAt), wholeDate(filter.receivedFrom), wholeDate(filter.receivedTo)) &&
      isWithinDays(utcDay(invoiceDate), wholeDate(filter.invoiceFrom), wholeDate(filter.invoiceTo)),
  );
  const selected: Receipt | undefined = receipts.find(({ id }) => id === selection.id) ?? receipts[0];
  const replace = (corrected: Receipt) =>
    history.set({
      vendors,
      receipts: all.map((receipt) => (receipt.id === corrected.id ? corrected : receipt)),
    });

  return (
    <>
      <ScreenHeader
        title="Receiving History"
        subtitle="Purchase Control · Review vendor receipts by vendor, invoice, received date and purchase value."
      >
        <WorkspaceLink href="/purchases/returns">Vendor Returns</WorkspaceLink>
        <WorkspaceLink href="/purchases" variant="primary" icon="bi-truck">
          Receive Stock
        </WorkspaceLink>
      </ScreenHeader>
      <RetryBanner
        error={history.error}
        message="We couldn't load receiving history."
        onRetry={history.reload}
      />
      <form
        className="history-filters"
        onSubmit={(event) => {
          event.preventDefault();
          history.reload();
        }}
      >
        <Field label="Search">
          <Input icon="search" placeholder="Receipt, invoice or vendor..." {...bind("search")} />
        </Field>
        <Field label="Vendor">
          <Select
            options={[
              { value: "", label: "All Vendors" },
              ...vendors.map(({ id, name }) => ({ value: id, label: name })),
            ]}
            {...bind("vendorId")}
          />
        </Field>
        <TypedDateField label="Received From" {...bind("receivedFrom")} />
        <TypedDateField label="Received To" {...bind("receivedTo")} />
        <TypedDateField label="Invoice From" {...bind("invoiceFrom")} />
        <TypedDateField label="Invoice To" {...bind("invoiceTo")} />
        <Button type="submit" variant="primary">
          Apply
        </Button>
        <Button
          onClick={() => {
            setValues(NO_FILTER);
            history.reload();
          }}
        >
          Reset
        </Button>
      </form>
      <div className="split">
        <div className="stack">
          <Metrics>
            <Metric label="Receipts" value={receipts.length} detail="Filtered records" />
            <Metric
              label="Product Lines"
              value={sum(receipts, ({ itemCount }) => itemCount)}
              detail="Received product/batch rows"
            />
            <Metric
              label="Purchase Cost"
              value={rupees(sum(receipts, ({ subtotalCost }) => numberOrZero(subtotalCost)))}
              detail="Filtered cost"
            />
          </Metrics>
          <Card flush>
            <Table
              columns={[
                "Receipt",
                "Vendor",
                "Invoice",
                "Received",
                numeric("Product Lines"),
                numeric("Total"),
              ]}
              empty={placeholderFor(
                receipts,
                history,
                "Loading purchases...",
                "No receiving records match these filters.",
              )}
            >
              {receipts.map((receipt) => (
                <SelectableRow
                  key={receipt.id}
                  selected={receipt === selected}
                  onSelect={() => select({ id: receipt.id, count: selection.count + 1 })}
                >
                  <td className="nowrap">
                    <strong>{receipt.receiveNumber}</strong>
                  </td>
                  <td>{receipt.vendorName}</td>
                  <td>
                    {receipt.invoiceNumber || "No invoice"}
                    <small>{formatDay(receipt.invoiceDate, "No invoice date")}</small>
                  </td>
                  <td className="nowrap">{formatDay(receipt.receivedAt)}</td>
                  <td className="numeric">{receipt.itemCount}</td>
                  <td className="numeric">{rupees(receipt.subtotalCost)}</td>
                </SelectableRow>
              ))}
            </Table>
          </Card>
        </div>
        {selected ? (
          <ReceiptDetail key={selected.id + selection.count} receipt={selected} onCorrected={replace} />
        ) : (
          <Card>
            <EmptyState icon="bi-receipt" title="Select a receiving record to view details." />
          </Card>
        )}
      </div>
    </>
  );
}
