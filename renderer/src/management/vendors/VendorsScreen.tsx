import { useState } from "react";
import { friendlyErrorText } from "../../bridge/errors";
import { localDateKey } from "../../pricing";
import {
  Badge,
  Button,
  Card,
  EmptyState,
  Figure,
  Figures,
  Metric,
  Metrics,
  numeric,
  ScreenHeader,
  SearchInput,
  Select,
  StatusBanner,
  Table,
  Toolbar,
} from "../../ui";
import { RetryBanner } from "../common/controls";
import { TypedDateField } from "../common/TypedDateField";
import { SelectableRow } from "../common/tables";
import { wholeDate } from "../common/typed-date";
import { codeAsWords, isWithinDays } from "../format";
import { useAction, useFields, useRemote } from "../hooks";
import { WorkspaceLink } from "../navigation";
import { cloud, rowsOf, withQuery } from "../requests";
import type { Vendor } from "../types";
import { VendorActivity } from "./VendorActivity";
import { VendorIdentity } from "./VendorEditor";
import { isLateReceiving, loadVendorActivity } from "./vendor-activity";

const NO_FILTER = { search: "", status: "ALL" };
const NO_RANGE = { from: "", to: "" };
const STATUSES = [
  { value: "ALL", label: "All Vendors" },
  { value: "ACTIVE", label: "Active" },
  { value: "INACTIVE", label: "Inactive" },
];

const deliveryDays = ({ leadTimeDays }: Vendor) => (leadTimeDays ? `${leadTimeDays} days` : "Same day");

export function VendorsScreen() {
  const filter = useFields(NO_FILTER);
  const range = useFields(NO_RANGE);
  const [selectedId, select] = useState("");
  const list = useRemote(
    () => cloud.get<{ meta?: Record<string, number> }>(withQuery("/merchant/vendors", filter.values)),
    [filter.values],
    filter.values.search ? 250 : 0,
  );
  const vendors = rowsOf<Vendor>(list.value);
  const selected: Vendor | undefined = vendors.find(({ id }) => id === selectedId) ?? vendors[0];
  const activity = useRemote(() => loadVendorActivity(selected?.id), [selected?.id]);
  const statusChange = useAction((error) => friendlyErrorText(error, "Could not update vendor status"));

  const inRange = (time: string) =>
    isWithinDays(localDateKey(new Date(time)), wholeDate(range.values.from), wholeDate(range.values.to));
  const known = activity.loading ? undefined : activity.value;
  const receipts = known?.receipts.filter(({ receivedAt }) => inRange(receivedAt)) ?? [];
  const returns = known?.returns.filter(({ returnedAt }) => inRange(returnedAt)) ?? [];
  const late = receipts.filter((receipt) => isLateReceiving(receipt, selected?.leadTimeDays));
  const setStatus = ({ id }: Vendor, status: string) =>
    statusChange.run(() => cloud.patch(`/merchant/vendors/${id}/status`, { status }).then(list.reload));

  return (
    <>
      <ScreenHeader
        title="Vendors"
        subtitle="Manage suppliers, purchase receiving, returns, lead time and supplier performance."
      >
        <WorkspaceLink href="/purchases/returns">Vendor Returns</WorkspaceLink>
        <WorkspaceLink href="/purchases">Receive Purchase</WorkspaceLink>
        <WorkspaceLink href="/vendors/new" variant="primary" icon="plus">
          Add Vendor
        </WorkspaceLink>
      </ScreenHeader>
      <RetryBanner error={list.error} message="We couldn't load vendors." onRetry={list.reload} />
      <StatusBanner variant="danger" message={statusChange.error} />
      <Metrics>
        <Metric
          label="Total Vendors"
          value={list.value?.meta?.total ?? "—"}
          detail="Active and inactive supplier records"
        />
        <Metric
          label="Active Vendors"
          value={list.value?.meta?.active ?? "—"}
          detail="Available for purchasing"
        />
        <Metric
          label="Inactive Vendors"
          value={list.value?.meta?.inactive ?? "—"}
          detail="Paused supplier accounts"
        />
        <Metric label="Late Receivings" value={late.length} detail="Based on invoice date and lead time" />
      </Metrics>
      <div className="split fixed narrow-side">
        <Card flush>
          <Toolbar>
            <SearchInput placeholder="Search vendor, phone, email or city..." {...filter.bind("search")} />
            <Select aria-label="Vendor status" options={STATUSES} {...filter.bind("status")} />
            <Button onClick={() => filter.setValues(NO_FILTER)}>Reset</Button>
          </Toolbar>
          <Table
            columns={["Vendor", "Contact", "Default Terms", "Delivery Days", "Status", numeric("Actions")]}
            empty={vendors.length === 0 && (list.loading ? <Skeleton /> : <NoVendors />)}
          >
            {vendors.map((vendor) => (
              <SelectableRow
                key={vendor.id}
                selected={vendor === selected}
                onSelect={() => select(vendor.id)}
              >
                <VendorCells
                  vendor={vendor}
                  busy={statusChange.busy}
                  onStatus={(status) => setStatus(vendor, status)}
                />
              </SelectableRow>
            ))}
          </Table>
        </Card>
        <Card>
          {selected ? (
            <VendorDetail vendor={selected} />
          ) : (
            <EmptyState icon="store" title="Select a vendor to view details." />
          )}
        </Card>
      </div>
      <StatusBanner
        variant="danger"
        message={activity.error && friendlyErrorText(activity.error, "Could not load vendor activity")}
      />
      <VendorActivity vendor={selected} {...{ receipts, returns }} loading={activity.loading}>
        <TypedDateField label="Invoice / Received From" {...range.bind("from")} />
        <TypedDateField label="To" {...range.bind("to")} />
        <Button onClick={() => range.setValues(NO_RANGE)}>Clear</Button>
      </VendorActivity>
    </>
  );
}

function VendorCells({
  vendor,
  busy,
  onStatus,
}: {
  vendor: Vendor;
  busy: boolean;
  onStatus(status: string): void;
}) {
  const isActive = vendor.status !== "INACTIVE";
  return (
    <>
      <td>
        <strong>{vendor.name}</strong>
        <small>{vendor.city || "City not added"}</small>
      </td>
      <td>
        {vendor.contactPerson || vendor.phone || "-"}
        <small>{vendor.email || vendor.phone || "Contact not added"}</small>
      </td>
      <td>{vendor.paymentTerms || "-"}</td>
      <td>{deliveryDays(vendor)}</td>
      <td>
        <Badge tone={isActive ? "success" : "neutral"}>{codeAsWords(vendor.status ?? "ACTIVE")}</Badge>
      </td>
      <td className="numeric">
        <div className="row">
          <WorkspaceLink size="small" href={`/vendors/${vendor.id}/edit`}>
            Edit
          </WorkspaceLink>
          <Button size="small" disabled={busy} onClick={() => onStatus(isActive ? "INACTIVE" : "ACTIVE")}>
            {isActive ? "Pause" : "Activate"}
          </Button>
        </div>
      </td>
    </>
  );
}

function VendorDetail({ vendor }: { vendor: Vendor }) {
  return (
    <>
      <VendorIdentity vendor={vendor} />
      <Figures>
        <Figure label="Phone">{vendor.phone || "-"}</Figure>
        <Figure label="Email">{vendor.email || "-"}</Figure>
        <Figure label="City">{vendor.city || "-"}</Figure>
        <Figure label="Tax Number">{vendor.taxNumber || "-"}</Figure>
        <Figure label="Default Terms">{vendor.paymentTerms || "-"}</Figure>
        <Figure label="Delivery Days">{deliveryDays(vendor)}</Figure>
        <Figure label="Notes">{vendor.notes || "No notes added."}</Figure>
      </Figures>
    </>
  );
}

function NoVendors() {
  return (
    <EmptyState icon="store" title="No vendors found">
      Add your regular suppliers to manage contacts and default purchase terms.
    </EmptyState>
  );
}

function Skeleton() {
  return (
    <div className="skeleton" aria-busy="true">
      {[1, 2, 3, 4, 5].map((bar) => (
        <span key={bar} />
      ))}
    </div>
  );
}
