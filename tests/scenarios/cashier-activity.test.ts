import { randomUUID } from "node:crypto";
import { expect, test } from "vitest";
import { activityOf } from "../../tools/cloud/features/activity";
import { registerSessionsOf } from "../../tools/cloud/features/registers";
import { type Cloud, startShop, waitFor } from "../support";

const EVENTS = "/merchant/pos/activity/events";

/** Lets cashiers sign in, but no activity through. */
const cutOffActivity = (cloud: Cloud) =>
  cloud.fault(/^\/merchant\/pos\/(activity|registers|sessions)/, { drop: true, times: Infinity });

const receivedBy = (cloud: Cloud) =>
  activityOf(cloud.state).events.map(({ kind, userId }) => {
    const user = cloud.state.users.find(({ id }) => id === userId);
    return `${kind} by ${user?.email.split("@")[0]}`;
  });

test("the cart and the held carts return after a restart, and a transition applies once", async () => {
  const { counter, shift } = await startShop();
  await shift.scan({ "MILK-1L": 2 });
  const id = await shift.hold();
  const held = await shift.record();
  const expectedRevision = held.heldTransition.fromRevision;
  const again = { action: "HOLD", id, payload: held.heldSales[0], expectedRevision };
  expect((await counter.call("pos_transition_held_sale", again)).heldSales).toEqual(held.heldSales);
  await shift.scan({ "RICE-5KG": 1 });

  await counter.restart();
  expect(await shift.record()).toMatchObject({
    currentSale: { items: [{ sku: "RICE-5KG" }] },
    heldSales: [{ id, items: [{ sku: "MILK-1L", quantity: 2 }] }],
    registerSession: { id: shift.session.id },
  });
  const stale = "Counter state changed. Reopen the counter before trying again.";
  await expect(shift.save(held)).rejects.toThrow(stale);
  expect(await counter.refusal("pos_transition_held_sale", { ...again, action: "DELETE" })).toBe(stale);
});

test("a cart that changes hands offline reaches the cloud once, each event as its own cashier", async () => {
  const { cloud, counter, shift } = await startShop();
  const outage = cutOffActivity(cloud);
  const { activitySessionId } = await shift.scan({ "MILK-1L": 1 });
  const id = await shift.hold();
  await counter.signIn(cloud.users.secondCashier, true);
  await shift.transition("RESUME", id);
  await shift.scan({ "MILK-1L": 2 });
  cloud.expireTokens();
  await counter.call("pos_refresh_bootstrap"); // renews only the signed-in cashier's token

  const lostReplies = cloud.fault(EVENTS, { loseReply: true, times: Infinity });
  outage.clear();
  await waitFor("the first event", () => receivedBy(cloud).length > 0);
  await counter.kill();
  lostReplies.clear();
  activityOf(cloud.state).sessions[activitySessionId].sequence += 3;
  await counter.start();

  await shift.waitForActivity();
  expect(receivedBy(cloud)).toEqual([
    "BASKET by cashier",
    "HOLD by cashier",
    "TRANSFERRED by cashier2",
    "RECOVER by cashier2",
    "BASKET by cashier2",
  ]);
  expect(cloud.requestsTo(EVENTS).filter(({ status }) => status === 409)).toHaveLength(1);
  expect(registerSessionsOf(cloud.state)[shift.session.id].cashierUserId).toBe(cloud.users.cashier.id);
});

test("a cash difference is one alert, and reviewing it offline does not hold up the closing", async () => {
  const { cloud, counter, shift } = await startShop();
  const outage = cutOffActivity(cloud);
  await shift.close(-50);
  await shift.close(-50);
  await counter.signIn(cloud.users.owner, true);
  const { alerts, sessions } = await counter.call("pos_activity_report");
  expect(alerts).toBe(1);
  const session = sessions.find(({ needsReview }: { needsReview: boolean }) => needsReview).sessionId;
  await counter.call("pos_activity_review", { requestId: randomUUID(), session, reason: "Counted again" });

  outage.clear();
  await shift.waitForActivity();
  expect(await counter.call("pos_activity_report", { session })).toMatchObject({
    alerts: 0,
    events: [
      { kind: "CASH_VARIANCE", details: { varianceMinor: -5000 }, synced: true },
      { kind: "REVIEWED", synced: true },
    ],
  });
  expect(registerSessionsOf(cloud.state)[shift.session.id]).toMatchObject({ closingCash: "1950.00" });
  expect(receivedBy(cloud)).toEqual(["REVIEWED by owner"]);
});

test("an archived sale's hundred waiting printouts hold up neither later activity nor the closing", async () => {
  const { cloud, counter, shift } = await startShop();
  cloud.fault("/pos/activation/recover", { status: 409, times: Infinity });
  const saleId = await shift.sell({ "MILK-1L": 1 });
  for (let copy = 0; copy < 101; copy++) {
    await counter.call("pos_activity_print", { saleId, requestId: randomUUID() });
  }
  await shift.scan({ "RICE-5KG": 1 });
  await waitFor("the later cart", () => receivedBy(cloud).length === 2);

  await waitFor("the conflict", () => counter.value("SELECT sync_state FROM sales") === "CONFLICT");
  await shift.close();
  await counter.signIn(cloud.users.owner, true);
  const session = counter.value("SELECT session_id FROM desktop_print_requests");
  await counter.call("pos_activity_review", { requestId: randomUUID(), session, reason: "Printer jammed" });
  expect(registerSessionsOf(cloud.state)[shift.session.id].status).toBe("OPEN");

  counter.query("UPDATE sales SET sync_state='ARCHIVED_UNSYNCED'");
  await waitFor("the closing", () => registerSessionsOf(cloud.state)[shift.session.id].status === "CLOSED");
});

test("a reply that confirms something else acknowledges nothing, and the owner is told", async () => {
  const { cloud, counter, shift } = await startShop();
  await shift.waitForActivity();
  const rewrite = (reply: object) => ({ ...reply, state: { sequence: 1 } });
  const wrongReplies = cloud.fault(EVENTS, { rewrite, times: Infinity });
  await shift.scan({ "MILK-1L": 1 });
  await counter.signIn(cloud.users.owner, true);
  const report = () => counter.call("pos_activity_report");
  await expect.poll(report, { timeout: 60_000 }).toMatchObject({
    pending: 1,
    syncError: "Activity acknowledgement does not match the saved event.",
  });
  wrongReplies.clear();
  await expect.poll(report, { timeout: 60_000 }).toMatchObject({ pending: 0, syncError: null });
});

test("an open session without its request is announced only on evidence of who opened it", async () => {
  const { cloud, counter, shift } = await startShop();
  await shift.waitForActivity();
  const outage = cutOffActivity(cloud);
  await shift.scan({ "MILK-1L": 1 });
  const request = () => counter.query("SELECT actor_id,acknowledged FROM desktop_register_delivery")[0];

  // From its saved origin.
  counter.query("DELETE FROM desktop_register_delivery");
  expect(await waitFor("the request", request)).toMatchObject({ actor_id: cloud.users.cashier.id });

  // Not while nothing is known of it, here or in the cloud.
  const id = randomUUID();
  counter.query(
    `BEGIN; DELETE FROM desktop_register_delivery; UPDATE register_sessions SET id='${id}'; COMMIT`,
  );
  await waitFor("the status", () => counter.value("SELECT code FROM desktop_register_recovery_status"));
  expect(request()).toBeUndefined();

  // From the cloud's live session.
  registerSessionsOf(cloud.state)[id] = { ...registerSessionsOf(cloud.state)[shift.session.id], id };
  cloud.state.registers[0].currentSessionId = id;
  await waitFor("the request", request);
  outage.clear();
  await waitFor("its acknowledgement", () => request().acknowledged);
  expect(counter.value(`SELECT source FROM desktop_register_origins WHERE session_id='${id}'`)).toBe(
    "AUTHORITATIVE_SERVER_SESSION",
  );
  expect(counter.value("SELECT code FROM desktop_register_recovery_status")).toBeNull();
});
