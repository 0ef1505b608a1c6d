import "./history.css";
import { useCallback, useEffect, useRef, useState } from "react";
import { sum } from "../../bridge/values";
import type { LocalSale } from "../../commands/sales";
import { formatMoney, roundMoney } from "../../pricing";
import { showScreen } from "../../state/navigation";
import { runtime } from "../../state/runtime";
import { reloadSalesHistory } from "../../state/sales-history";
import { scheduleSync } from "../../state/sync-scheduler";
import {
  Button,
  Card,
  classes,
  EmptyState,
  isOverlayOpen,
  LoadingState,
  Metric,
  Metrics,
  numeric,
  Pagination,
  pageOf,
  Screen,
  ScreenHeader,
  StatusBanner,
  Table,
  Tabs,
  useListKeys,
  useNow,
  useStore,
  useWindowKeys,
} from "../../ui";
import { HistoryRow } from "./HistoryRow";
import { HistoryToolbar } from "./HistoryToolbar";
import {
  changeFilters,
  filterSales,
  type HistoryFilters,
  initialFilters,
  refundedAmount,
  totalOf,
} from "./history-view";
import { showSaleDetail, useRefundDialog } from "./sale-actions";

const PAGE_SIZE = 20;
const MODES = [
  { value: "SALES", label: "Sales" },
  { value: "RETURNS", label: "Returns / Refunds" },
] as const;
const RANGE_LABELS = { TODAY: "Today", ALL: "All dates", CUSTOM: "Selected dates" };

function useSalesLoad() {
  const [state, setState] = useState<"loading" | "loaded" | "failed">("loading");
  const load = useCallback(() => {
    setState("loading");
    reloadSalesHistory().then(
      () => setState("loaded"),
      () => setState("failed"),
    );
  }, []);
  useEffect(load, [load]);

  function refresh() {
    if (state === "loading") return;
    scheduleSync("manual");
    load();
  }
  return { loading: state === "loading", failed: state === "failed", refresh };
}

export function SalesHistoryScreen() {
  const { loading, failed, refresh } = useSalesLoad();
  const { openRefund, refundDialog } = useRefundDialog();
  const [filters, setFilters] = useState(initialFilters);
  const [wantedPage, setPage] = useState(1);
  const [selectedId, setSelectedId] = useState("");
  const searchInput = useRef<HTMLInputElement>(null);

  const sales = filterSales(useStore(runtime, "salesHistory"), filters, useNow(30_000));
  const { rows, page, pages, first, last } = pageOf(sales, wantedPage, PAGE_SIZE);
  const selected: LocalSale | undefined = rows.find(({ saleId }) => saleId === selectedId) ?? rows[0];
  const returns = filters.mode === "RETURNS";

  function filter(change: Partial<HistoryFilters>) {
    setFilters(changeFilters(filters, change));
    setPage(1);
  }

  const back = () => showScreen("counter");
  const view = () => selected && showSaleDetail(selected);
  useListKeys({
    searchKey: "F3",
    searchInput,
    onClearSearch: () => filter({ search: "" }),
    onBack: back,
    onEnter: view,
  });
  useWindowKeys((event) => event.key === "F5" && !event.repeat && !isOverlayOpen() && refresh());

  return (
    <Screen
      shortcuts={[
        { keys: "Esc", label: "Back", run: back },
        { keys: "F3", label: "Search", run: () => searchInput.current?.focus() },
        { keys: "F5", label: "Refresh", run: refresh, disabled: loading },
        { keys: "Enter", label: "View Sale", run: view, disabled: !selected },
      ]}
    >
      <ScreenHeader title="Sales History" subtitle="Receipts, reprints, returns and sync status">
        <Tabs
          label="History view"
          choices={MODES}
          value={filters.mode}
          onValue={(mode) => filter({ mode })}
        />
        <Button
          icon="refresh"
          title={loading ? "Refreshing sales…" : "Refresh sales"}
          disabled={loading}
          onClick={refresh}
        >
          Refresh
        </Button>
      </ScreenHeader>
      <Metrics>
        <Metric label={RANGE_LABELS[filters.range]} value={formatMoney(totalOf(sales))} />
        <Metric label="Transactions" value={sales.length} />
        <Metric label="Cash" value={formatMoney(totalOf(sales, "CASH"))} />
        <Metric label="Credit" value={formatMoney(totalOf(sales, "CREDIT"))} />
        <Metric label="Refunds" tone="danger" value={formatMoney(roundMoney(sum(sales, refundedAmount)))} />
      </Metrics>
      <StatusBanner
        variant="danger"
        message={failed && "Unable to refresh sales. Your session and saved sales are unchanged. Try again."}
      />
      <Card flush>
        <HistoryToolbar filters={filters} onChange={filter} searchInput={searchInput} />
        <Table
          label="Sales"
          className={classes("history-table history-table-wide", returns && "returns-history-table")}
          columns={[
            "#",
            "Receipt",
            "Date / Time ↓",
            "Customer",
            returns ? "Returned items" : "Payment",
            numeric(returns ? "Refund amount" : "Total"),
            "Sync",
            { label: "Actions", width: 1 },
          ]}
          empty={rows.length === 0 && <NoSales loading={loading} failed={failed} returns={returns} />}
        >
          {rows.map((sale, index) => (
            <HistoryRow
              key={sale.saleId}
              sale={sale}
              position={first + index}
              returns={returns}
              selected={sale === selected}
              loading={loading}
              onSelect={() => setSelectedId(sale.saleId)}
              onRetry={refresh}
              onRefund={() => openRefund(sale)}
            />
          ))}
        </Table>
        <Pagination
          page={page}
          pages={pages}
          onPage={setPage}
          previous="‹"
          next="›"
          summary={`Showing ${first}-${last} of ${sales.length} ${returns ? "returns/refunds" : "transactions"}`}
        />
      </Card>
      {refundDialog}
    </Screen>
  );
}

function NoSales({ loading, failed, returns }: { loading: boolean; failed: boolean; returns: boolean }) {
  if (loading) return <LoadingState title="Loading sales…">Reading saved transactions.</LoadingState>;
  if (failed) return <EmptyState title="Sales could not be loaded">Please refresh to try again.</EmptyState>;
  return (
    <EmptyState icon="bi-receipt" title={returns ? "No returns or refunds found" : "No sales found"}>
      Try another date range or clear your search and filters.
    </EmptyState>
  );
}
