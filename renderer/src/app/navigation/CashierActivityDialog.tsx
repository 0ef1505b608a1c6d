import type { ActivityEvent, ActivitySession } from "../../commands/activity";
import { Badge, Button, Dialog, EmptyState, Field, LoadingState, StatusBanner, TextArea } from "../../ui";
import { useActivityReview } from "./activity-review";

export function CashierActivityDialog({ onClose }: { onClose: () => void }) {
  const { page, session, report, events, reason, error, saving, show, editReason, markReviewed } =
    useActivityReview();
  const total = report?.total ?? report?.sessions.length ?? 0;
  const isLastPage = (page + 1) * (report?.pageSize ?? 20) >= total;

  return (
    <Dialog
      title="Cashier Activity"
      subtitle="Owner review · saved activity and print requests"
      icon="shield"
      size="wide"
      className="activity-dialog"
      closeLabel="Close cashier activity"
      busy={saving}
      onClose={onClose}
      onSubmit={markReviewed}
      footer={
        <>
          <span className="push muted">{total} saved sessions</span>
          <Button disabled={saving || page === 0} onClick={() => show({ page: page - 1, session: "" })}>
            Previous
          </Button>
          <span>Page {page + 1}</span>
          <Button disabled={saving || isLastPage} onClick={() => show({ page: page + 1, session: "" })}>
            Next
          </Button>
          <Button variant="primary" disabled={saving} onClick={onClose}>
            Close
          </Button>
        </>
      }
    >
      <StatusBanner variant="danger" message={error} />
      <div className="row">
        <Badge tone="info">{report?.sessions.length ?? "—"} sessions</Badge>
        <Badge tone={report?.alerts ? "danger" : "neutral"}>{report?.alerts ?? "—"} alerts</Badge>
        <Badge tone={report?.pending ? "warning" : "neutral"}>{report?.pending ?? "—"} waiting to sync</Badge>
      </div>
      <StatusBanner variant="pending" message={report?.syncError} />
      <div className="activity-columns">
        <section className="pick-list" aria-label="Cashier sessions">
          {!report && !error && <LoadingState title="Loading activity…" />}
          {report?.sessions.length === 0 && <EmptyState icon="user" title="No cashier activity yet." />}
          {report?.sessions.map((entry) => (
            <button
              key={entry.sessionId}
              type="button"
              aria-pressed={entry.sessionId === session}
              disabled={saving}
              onClick={() => show({ page, session: entry.sessionId })}
            >
              <SessionSummary entry={entry} />
            </button>
          ))}
        </section>
        {session ? (
          <section className="stack">
            <div>
              <h3>Saved timeline</h3>
              <small>Print requests do not confirm that paper was printed.</small>
            </div>
            <ol className="timeline">
              {events.map((event) => (
                <TimelineEvent key={event.eventId} event={event} />
              ))}
            </ol>
            <div className="activity-review">
              <Field label="Review reason">
                <TextArea
                  required
                  minLength={3}
                  maxLength={500}
                  readOnly={saving}
                  value={reason}
                  onValue={editReason}
                />
              </Field>
              <Button variant="primary" type="submit" disabled={saving || reason.trim().length < 3}>
                {saving ? "Saving review…" : "Mark reviewed"}
              </Button>
            </div>
          </section>
        ) : (
          <EmptyState icon="clock" title="Select a session to review its timeline." />
        )}
      </div>
    </Dialog>
  );
}

function SessionSummary({ entry }: { entry: ActivitySession }) {
  return (
    <>
      <span className="figure">
        <strong>{entry.actor?.name || "Cashier"}</strong>
        <small>{new Date(entry.lastAt).toLocaleString()}</small>
      </span>
      <span className={entry.needsReview ? "field-error" : undefined}>
        {entry.lastKind} {entry.needsReview ? "· Needs review" : "· Reviewed / no open flags"}
      </span>
      <small>{`${entry.removedUnits ?? 0} removed · ${entry.longHolds ?? 0} long holds · ${entry.reprints ?? 0} reprints`}</small>
    </>
  );
}

function TimelineEvent({ event }: { event: ActivityEvent }) {
  const facts = [event.actor?.name, new Date(event.occurredAt).toLocaleString(), event.receiptStatus];
  return (
    <li>
      <div className="figure">
        <strong>{event.printNumber ? `${event.kind} #${event.printNumber}` : event.kind}</strong>
        <Badge tone={event.synced ? "success" : "warning"}>{event.synced ? "Synced" : "Saved locally"}</Badge>
      </div>
      <small>{facts.filter(Boolean).join(" · ")}</small>
      {event.reason && <em>{event.reason}</em>}
      {event.basket?.lines?.map(({ key, name, quantity, lineTotalMinor }) => (
        <span key={key}>
          {name} · {quantity}
          {typeof lineTotalMinor === "number" && ` · Rs ${(lineTotalMinor / 100).toFixed(2)}`}
        </span>
      ))}
    </li>
  );
}
