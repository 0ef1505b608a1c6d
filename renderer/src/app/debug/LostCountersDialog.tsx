import { useState } from "react";
import { type HoldingCounter, listLostCounters, settleLostCounter } from "../../commands/sync";
import { Button, Dialog, EmptyState, LoadingState, numeric, StatusBanner, Table, useLoaded } from "../../ui";
import { counterName, describeWatch, settledText, soldAtText, totalOf } from "./lost-counters";
import { SettleCounterForm } from "./SettleCounterForm";

interface LostCountersDialogProps {
  onDone: (outcome: string) => void;
  onClose: () => void;
}

/** The counters whose open sales hold up the stock refreshes; the owner settles a lost one's sales. */
export function LostCountersDialog({ onDone, onClose }: LostCountersDialogProps) {
  const counters = useLoaded(listLostCounters);
  const [settling, setSettling] = useState<HoldingCounter>();

  async function settle(counter: HoldingCounter, reason: string) {
    onDone(settledText(await settleLostCounter(counter.nodeId, reason), counter));
    onClose();
  }

  return (
    <Dialog
      title="Counters holding up stock refreshes"
      icon="bi-pc-display"
      size="large"
      className="lost-counters-dialog"
      onClose={onClose}
      footer={<Button onClick={onClose}>Close</Button>}
    >
      <p>
        Stock refreshes wait until the cloud has every sale. A counter that is gone for good keeps its sales
        from ever reaching it.
      </p>
      {counters.loading && <LoadingState title="Reading the counters..." />}
      <StatusBanner variant="danger" message={counters.error} />
      {counters.value?.length === 0 && (
        <EmptyState icon="check" title="No counter's open sales hold up the stock refreshes." />
      )}
      {settling ? (
        <SettleCounterForm
          counter={settling}
          onSettle={(reason) => settle(settling, reason)}
          onCancel={() => setSettling(undefined)}
        />
      ) : (
        counters.value?.map((counter) => (
          <CounterSales key={counter.nodeId} counter={counter} onSettle={() => setSettling(counter)} />
        ))
      )}
    </Dialog>
  );
}

function CounterSales({ counter, onSettle }: { counter: HoldingCounter; onSettle: () => void }) {
  return (
    <section className="lost-counter" aria-label={counterName(counter)}>
      <header>
        <strong>{counterName(counter)}</strong>
        <span>{`${counter.openSales} open sale(s)`}</span>
      </header>
      <p>{describeWatch(counter)}</p>
      {counter.lost && (
        <>
          <Table
            label={`Open sales of ${counterName(counter)}`}
            columns={["Receipt", "Time", numeric("Amount")]}
          >
            {counter.sales.map((sale) => (
              <tr key={sale.requestId}>
                <td>{sale.receiptNo}</td>
                <td>{soldAtText(sale)}</td>
                <td className="numeric">{totalOf([sale])}</td>
              </tr>
            ))}
          </Table>
          <Button variant="danger" onClick={onSettle}>
            {`Settle ${counter.sales.length} sale(s), ${totalOf(counter.sales)}`}
          </Button>
        </>
      )}
    </section>
  );
}
