// The activity log only ever grows, and nothing that a cashier waits for may grow with it.
import { randomUUID } from "node:crypto";
import { summarizeCartBasket } from "../renderer/src/pricing";
import type { Counter } from "../tests/support/counter";
import { openShift } from "../tests/support/shift";
import { type Bench, medianMs } from "./harness";

const EVENTS_PER_CART = 8;

/** Adds delivered copies of one cart's session, each event with its delivery row, until the log has that many. */
function growLog(counter: Counter, session: string, events: number) {
  const copies = (events - counter.value("SELECT count(*) FROM desktop_activity_events")) / EVENTS_PER_CART;
  counter.query(`
    BEGIN;
    CREATE TEMP TABLE copies AS SELECT lower(hex(randomblob(16))) AS id FROM generate_series(1, ${Math.ceil(copies)});
    CREATE TEMP TABLE cart AS SELECT e.*, sequence FROM desktop_activity_events e
      JOIN desktop_activity_delivery USING(event_id) WHERE session_id='${session}';
    INSERT INTO desktop_activity_events(event_id,merchant_id,actor_id,session_id,register_id,payload)
      SELECT id||sequence, merchant_id, actor_id, id, register_id,
             json_set(payload, '$.eventId', id||sequence, '$.sessionId', id)
      FROM copies CROSS JOIN cart;
    INSERT INTO desktop_activity_delivery(event_id,sequence,acknowledged)
      SELECT id||sequence, sequence, 1 FROM copies CROSS JOIN cart;
    INSERT INTO cashier_activity_projection
      SELECT id, json_set(state, '$.sessionId', id, '$.lastEventId', id||${EVENTS_PER_CART})
      FROM copies, cashier_activity_projection WHERE session_id='${session}';
    COMMIT;`);
  // A shop's log grows an event at a time, never by a write-ahead log of millions of pages.
  counter.query("PRAGMA wal_checkpoint(TRUNCATE)");
}

export default async function (bench: Bench) {
  const cloud = await bench.startCloud();
  const counter = await bench.startCounter(cloud);
  await counter.call("pos_device_id");
  await counter.signIn(cloud.users.owner, true);
  await counter.call("pos_pull_catalog");
  const shift = await openShift(counter);
  cloud.goOffline();

  const basket = { "MILK-1L": 1, "RICE-5KG": 1, "SUGAR-1KG": 2, "SALT-800G": 1, "BREAD-L": 1 };
  let session = "";
  for (let edit = 0; edit < EVENTS_PER_CART; edit++) session = (await shift.scan(basket)).activitySessionId;

  const items = await shift.lines(basket);
  const summary = summarizeCartBasket({ items });
  const measure = async () => {
    const startUp = await medianMs(5, () => counter.restart());
    const record = await shift.record();
    await shift.save({ ...record, currentSale: null });
    const audit = await medianMs(41, (run) =>
      counter.call("pos_audit_cart", {
        next: { items },
        basket: summary,
        expectedRevision: record.recoveryRevision + run,
        eventId: randomUUID(),
      }),
    );
    return { startUp, audit, report: await medianMs(5, () => counter.call("pos_activity_report")) };
  };
  const empty = await measure();
  growLog(counter, session, 200_000);
  const tenth = await measure();
  growLog(counter, session, 2_000_000);
  const full = await measure();

  bench.report({
    name: "cart audit with 2,000,000 events",
    value: full.audit,
    unit: "ms",
    reference: { name: "on an empty log", value: empty.audit },
    limit: 2,
  });
  for (const [name, figure] of [
    ["start-up", "startUp"],
    ["owner's report", "report"],
  ] as const) {
    bench.report({
      name: `${name} with 2,000,000 events`,
      value: full[figure],
      unit: "ms",
      reference: { name: "with 200,000", value: tenth[figure] },
      limit: 1.5,
    });
  }
}
