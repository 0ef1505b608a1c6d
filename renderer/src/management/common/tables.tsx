import type { ComponentProps, KeyboardEvent, ReactNode } from "react";
import { classes, EmptyState, LoadingState, Metric, Pagination, Select } from "../../ui";
import { rowRange } from "../format";
import type { InventoryCounts } from "../types";

/** What a table shows in place of rows, if anything. */
export function placeholderFor(
  rows: unknown[],
  { loading, error }: { loading: boolean; error?: unknown },
  loadingText: string,
  emptyText: string,
): ReactNode {
  // A list that could not be read is no empty one; its banner says why.
  if (rows.length > 0 || (error && !loading)) return null;
  return loading ? <LoadingState title={loadingText} /> : <EmptyState title={emptyText} />;
}

/** A row that is selected by a click, Enter or Space; the arrows select its neighbours. */
export function SelectableRow({
  selected,
  onSelect,
  ...row
}: ComponentProps<"tr"> & { selected: boolean; onSelect(): void }) {
  function onKeyDown(event: KeyboardEvent<HTMLElement>) {
    const self = event.currentTarget;
    const targets = {
      Enter: self,
      " ": self,
      ArrowDown: self.nextElementSibling,
      ArrowUp: self.previousElementSibling,
    };
    const target = targets[event.key as keyof typeof targets];
    if (event.target !== self || !(target instanceof HTMLElement)) return;
    event.preventDefault();
    target.focus();
    target.click();
  }
  return (
    <tr
      tabIndex={0}
      className={classes("selectable", selected && "selected")}
      onClick={onSelect}
      onKeyDown={onKeyDown}
      {...row}
    />
  );
}

interface SizedPagerProps {
  page: number;
  pageSize: number;
  total: number;
  noun: string;
  onChange(change: { page: number; pageSize: number }): void;
}

export function SizedPager({ page, pageSize, total, noun, onChange }: SizedPagerProps) {
  const pages = Math.max(1, Math.ceil(total / pageSize));
  const summary = (
    <span className="row">
      <span className="push">{`Showing ${rowRange(page, pageSize, total)} ${noun}`}</span>
      Rows per page
      <Select
        aria-label="Rows per page"
        className="page-size"
        options={["10", "20", "50"]}
        value={String(pageSize)}
        onValue={(size) => onChange({ page: 1, pageSize: Number(size) })}
      />
    </span>
  );
  return (
    <Pagination
      {...{ page, pages, summary }}
      position={`${page} / ${pages}`}
      previous="‹"
      next="›"
      onPage={(to) => onChange({ page: to, pageSize })}
    />
  );
}

export function StockMetrics({ counts, unknown = "—" }: { counts?: InventoryCounts; unknown?: string }) {
  return (
    <>
      <Metric icon="bi-box-seam" label="Total Products" value={counts?.totalProducts ?? unknown} />
      <Metric icon="bi-box-seam" tone="success" label="In Stock" value={counts?.inStock ?? unknown} />
      <Metric
        icon="bi-exclamation-triangle"
        tone="warning"
        label="Low Stock"
        value={counts?.lowStock ?? unknown}
      />
      <Metric icon="bi-x-circle" tone="danger" label="Out of Stock" value={counts?.outOfStock ?? unknown} />
    </>
  );
}

export function stockLevel(quantity: number, lowStockThreshold: number) {
  if (quantity <= 0) return { label: "Out of Stock", tone: "danger" } as const;
  return quantity <= lowStockThreshold
    ? ({ label: "Low Stock", tone: "warning" } as const)
    : ({ label: "In Stock", tone: "success" } as const);
}
