import { plural } from "../../bridge/values";
import type { LocalSale } from "../../commands/sales";
import { formatMoney } from "../../pricing";
import { showReceipt } from "../../state/sales-history";
import { Button, classes, isWithin } from "../../ui";
import { SyncStateBadge } from "../sale-labels";
import { refundedAmount, refundedUnits } from "./history-view";
import { showSaleDetail } from "./sale-actions";

const DAY = new Intl.DateTimeFormat("en-PK", { day: "2-digit", month: "short", year: "numeric" });
const TIME = new Intl.DateTimeFormat("en-PK", { hour: "2-digit", minute: "2-digit" });

interface HistoryRowProps {
  sale: LocalSale;
  position: number;
  returns: boolean;
  selected: boolean;
  loading: boolean;
  onSelect: () => void;
  onRetry: () => void;
  onRefund: () => void;
}

export function HistoryRow({
  sale,
  position,
  returns,
  selected,
  loading,
  onSelect,
  onRetry,
  onRefund,
}: HistoryRowProps) {
  const { completedAt } = sale;
  return (
    <tr
      className={classes("history-row", selected && "selected")}
      onClick={(event) => isWithin(event.target, "button") || onSelect()}
    >
      <td className="muted">{position}</td>
      <td>
        <strong>{sale.receiptNo}</strong>
      </td>
      <td>
        <time dateTime={completedAt.toISOString()}>
          <span>{DAY.format(completedAt)} ·</span> <span>{TIME.format(completedAt)}</span>
        </time>
      </td>
      <td>{sale.customerName}</td>
      <td>{returns ? plural(refundedUnits(sale), "item") : sale.paymentMethod}</td>
      <td className="numeric">
        <strong>{formatMoney(returns ? refundedAmount(sale) : sale.totals.grandTotal)}</strong>
      </td>
      <td>
        <SyncStateBadge state={sale.syncState} />
      </td>
      <td>
        <div className="row">
          <Button size="small" icon="eye" title="View sale details" onClick={() => showSaleDetail(sale)}>
            View
          </Button>
          {sale.syncState === "FAILED_SYNC" && (
            <Button
              size="small"
              icon="refresh"
              title="Retry failed sync"
              disabled={loading}
              onClick={onRetry}
            >
              Retry
            </Button>
          )}
          <Button size="small" icon="print" title="Reprint receipt" onClick={() => showReceipt(sale)}>
            Reprint
          </Button>
          {sale.refundable && (
            <Button size="small" icon="refund" title="Return items or issue a refund" onClick={onRefund}>
              Return
            </Button>
          )}
        </div>
      </td>
    </tr>
  );
}
