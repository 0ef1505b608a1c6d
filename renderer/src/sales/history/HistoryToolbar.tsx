import type { Ref } from "react";
import type { SyncState } from "../../commands/sales";
import { Input, type Option, SearchInput, Select, Toolbar } from "../../ui";
import { SYNC_STATES } from "../sale-labels";
import type { HistoryFilters } from "./history-view";

const RANGES: Option<HistoryFilters["range"]>[] = [
  { value: "TODAY", label: "Today" },
  { value: "ALL", label: "All dates" },
  { value: "CUSTOM", label: "Custom range" },
];
const PAYMENTS: Option<HistoryFilters["payment"]>[] = [
  { value: "ALL", label: "All payments" },
  { value: "CASH", label: "Cash" },
  { value: "CARD", label: "Card" },
  { value: "EASYPAISA", label: "EasyPaisa" },
  { value: "CREDIT", label: "Credit" },
];
const SYNC: Option<HistoryFilters["sync"]>[] = [
  { value: "ALL", label: "All sync" },
  ...Object.entries(SYNC_STATES).map(([state, { label }]) => ({ value: state as SyncState, label })),
];

interface HistoryToolbarProps {
  filters: HistoryFilters;
  onChange: (change: Partial<HistoryFilters>) => void;
  searchInput: Ref<HTMLInputElement>;
}

export function HistoryToolbar({ filters, onChange, searchInput }: HistoryToolbarProps) {
  const { search, range, from, to, payment, sync } = filters;
  return (
    <Toolbar>
      <SearchInput
        takesScans
        ref={searchInput}
        placeholder="Search receipt, customer, phone, or amount..."
        value={search}
        onValue={(search) => onChange({ search })}
      />
      <Select
        aria-label="Date range"
        options={RANGES}
        value={range}
        onValue={(range) => onChange({ range })}
      />
      {range === "CUSTOM" && (
        <>
          <Input
            type="date"
            prefix="From"
            aria-label="From date"
            max={to}
            value={from}
            onValue={(from) => onChange({ from })}
          />
          <Input
            type="date"
            prefix="To"
            aria-label="To date"
            min={from}
            value={to}
            onValue={(to) => onChange({ to })}
          />
        </>
      )}
      <Select
        aria-label="Payment"
        options={PAYMENTS}
        value={payment}
        onValue={(payment) => onChange({ payment })}
      />
      <Select aria-label="Sync state" options={SYNC} value={sync} onValue={(sync) => onChange({ sync })} />
    </Toolbar>
  );
}
