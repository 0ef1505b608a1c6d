// Several counters of one shop, as real processes that find each other by mDNS and speak TLS.
import { connect } from "node:net";
import { expect, onTestFinished, test } from "vitest";
import { bookSale, salesOf } from "../../tools/cloud/features/sales";
import { setStock } from "../../tools/cloud/writes";
import { startCloud, waitFor } from "../support";
import { startImpostor } from "../support/impostor";
import {
  addCounter,
  clusterOf,
  leaderFirst,
  leaderHeard,
  postTo,
  replicaValue,
  serverPort,
  startMesh,
  submitTo,
  unitsOnSale,
} from "../support/peers";
import type { Shift } from "../support/shift";
import { offlineSales } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const UPLOAD = "/pos/activation/recover";

test("three counters race for the last unit, and exactly one sells it", async () => {
  const cloud = await startCloud();
  const shifts = await startMesh(cloud);
  const inputs = await Promise.all(shifts.map((shift) => shift.checkout({ "SAFFRON-1G": 1 })));
  const outcomes = await Promise.allSettled(shifts.map((shift, index) => shift.complete(inputs[index])));

  const refusals = outcomes.flatMap((outcome) =>
    outcome.status === "rejected" ? [outcome.reason.message] : [],
  );
  expect(refusals).toEqual(Array(2).fill(expect.stringMatching(/^INSUFFICIENT_COORDINATOR_STOCK: /)));
  for (const shift of shifts) await shift.sell({ "MILK-1L": 1 });
  for (const shift of shifts) await shift.waitForUploads();
  expect(Object.keys(salesOf(cloud.state))).toHaveLength(4);
  expect(shifts.map(offlineSales)).toEqual([0, 0, 0]);
});

test("a counter that joins after a compaction catches up", async () => {
  const cloud = await startCloud();
  cloud.state.registers.push({ ...cloud.state.registers[0], id: crypto.randomUUID(), name: "Counter 4" });
  const [leader] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  cloud.fault(UPLOAD, { status: 503, times: Infinity }); // only the log knows of this sale
  await leader.sell({ "MILK-1L": 7 });
  const [port, token] = [serverPort(leader.counter), clusterOf(cloud).credential];
  const addEntry = () => postTo(port, "/submit", { token, body: { kind: "Ack", id: "", server_id: "" } });
  for (let round = 0; round < 64; round++) await Promise.all(Array.from({ length: 8 }, addEntry));
  expect(replicaValue(leader.counter, "SELECT count(*) FROM replica_entries")).toBeLessThan(512);

  const late = await addCounter(cloud, 3);
  await waitFor(
    "the log's stock",
    async () => (await unitsOnSale(late.counter, cloud.product("MILK-1L"))) === 193,
  );
  await late.sell({ "MILK-1L": 1 });
  expect(offlineSales(late)).toBe(0);
});

test("a sale completes once although the leader dies in the middle of it", async () => {
  const cloud = await startCloud();
  const shifts = await startMesh(cloud);
  const [leader, seller, third] = await leaderFirst(shifts, clusterOf(cloud));
  const input = await seller.checkout({ "MILK-1L": 2 });
  const entries = () =>
    replicaValue(
      seller.counter,
      `SELECT count(*) FROM replica_entries WHERE instr(entry, CAST('${input.requestId}' AS BLOB))`,
    );
  process.kill(third.counter.pid as number, "SIGSTOP");
  const sale = seller.complete(input);
  await waitFor("the proposal", entries);
  await leader.counter.kill();
  process.kill(third.counter.pid as number, "SIGCONT");
  await sale;
  const second = await third.sell({ "MILK-1L": 1 });

  await leader.counter.start();
  await waitFor(
    "the old leader",
    async () => (await unitsOnSale(leader.counter, cloud.product("MILK-1L"))) === 197,
  );
  for (const shift of shifts) await shift.waitForUploads();
  expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([input.requestId, second].sort());
  expect(shifts.map(offlineSales)).toEqual([0, 0, 0]);
});

test("a follower that hangs holds up no sale", async () => {
  const cloud = await startCloud();
  const [, seller, hung] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  process.kill(hung.counter.pid as number, "SIGSTOP");
  for (let count = 0; count < 30; count++) await seller.sell({ "MILK-1L": 1 });
  expect(offlineSales(seller)).toBe(0);
  process.kill(hung.counter.pid as number, "SIGCONT");
  await waitFor(
    "it to catch up",
    async () => (await unitsOnSale(hung.counter, cloud.product("MILK-1L"))) === 170,
  );
});

test("a counter that is cut off bills offline, and its oversold sale is kept and flagged", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const [first, , isolated] = await startMesh(cloud, await network.addPcs(3));
  await isolated.sell({ "BREAD-L": 1 });
  await isolated.waitForUploads();
  const outage = cloud.fault(UPLOAD, { status: 503, times: Infinity });
  network.cutOff(2);

  const confirmed = await first.sell({ "SAFFRON-1G": 1 });
  const [oversold, harmless] = [
    await isolated.sell({ "SAFFRON-1G": 1 }),
    await isolated.sell({ "MILK-1L": 5 }),
  ];
  expect([first, isolated].map(offlineSales)).toEqual([0, 2]);

  network.reconnect(2);
  const conflicts = () => isolated.counter.query("SELECT * FROM mesh_receipt_conflicts");
  await waitFor("the conflict", () => conflicts().length > 0);
  expect(conflicts()).toEqual([
    { request_id: oversold, message: expect.stringMatching(/^Offline stock conflict/) },
  ]);
  await waitFor(
    "the import",
    async () => (await unitsOnSale(first.counter, cloud.product("MILK-1L"))) === 195,
  );
  expect(isolated.counter.value("SELECT count(*) FROM sales")).toBe(3);

  cloud.fault(UPLOAD, {
    status: 503,
    when: ({ body }) => body.requestId === oversold && !salesOf(cloud.state)[confirmed],
    times: Infinity,
  });
  outage.clear();
  await waitFor("the uploads", () => salesOf(cloud.state)[confirmed] && salesOf(cloud.state)[harmless]);
  expect(isolated.counter.value(`SELECT sync_state FROM sales WHERE id='${oversold}'`)).toBe("CONFLICT");
});

test("intruders and broken requests get nothing, and the counter goes on selling", async () => {
  const [cloud, otherShop] = [await startCloud(), await startCloud({ shop: "dairy" })];
  const [[shift]] = [await startMesh(cloud, [{}]), await startMesh(otherShop, [{}])];
  const [port, token] = [serverPort(shift.counter), clusterOf(cloud).credential];
  // From another PC: what one address holds takes none of another's room.
  const fromElsewhere = { port, host: "127.0.0.1", localAddress: "127.0.0.2" };
  const stalled = Array.from({ length: 40 }, () => connect(fromElsewhere).on("error", () => {}));
  onTestFinished(() => void stalled.map((socket) => socket.destroy()));

  const message = (hex: string) => ({ message: Buffer.from(hex, "hex").toString("base64") });
  const refusals: [string, object, string | RegExp][] = [
    ["/submit", { token: "wrong", body: { read: true } }, "Untrusted counter"],
    ["/submit", { token: clusterOf(otherShop).credential, body: { read: true } }, "Untrusted counter"],
    ["/submit", { token, headers: { origin: "https://site.example" } }, "Invalid counter request"],
    ["/submit", { token, headers: { "content-length": "33554433" } }, "Counter request too large"],
    ["/submit", { token, body: "{" }, /./],
    ["/submit", { token, body: { kind: "Sale" } }, "missing field `principal`"],
    ["/submit", { token, body: { kind: "Deferred", request: { requestId: "1" } } }, /^missing field/],
    ["/submit", { token, body: { sale: {}, nodeId: "9" } }, "Unregistered billing counter"],
    ["/raft", { token }, "Missing consensus message"],
    ["/raft", { token, body: message("ffff") }, /^failed to decode/],
    ["/raft", { token, body: message("08081005") }, "Wrong counter destination"],
    ["/RAFT", { token }, "Unknown counter operation"],
  ];
  for (const [path, request, error] of refusals) {
    expect(await postTo(port, path, request)).toMatchObject({
      status: 409,
      body: { error: expect.stringMatching(error) },
    });
  }
  // A heartbeat of term 50 from node 9, whose commit index lies far beyond the log: refused while no advert
  // names node 9, and from a holder of the credential that advertises it refused for the length of the log.
  const heartbeat = () => postTo(port, "/raft", { token, body: message("080810011809203240c0843d") });
  expect((await heartbeat()).body).toEqual({ error: "Wrong counter sender" });
  const { clusterId } = clusterOf(cloud);
  const node9 = { cluster: clusterId, node: "9" };
  await startImpostor("_brimvale-mesh._tcp.local", `${clusterId}.local`, node9, `${clusterId}-9`);
  const beyondTheLog = "This counter's copy of the shop's log is shorter than the leader counts";
  await waitFor("the advert of node 9", async () => (await heartbeat()).body.error?.startsWith(beyondTheLog));
  await shift.sell({ "MILK-1L": 1 });
  expect(offlineSales(shift)).toBe(0);
});

test("an impostor that advertises as a counter is never sent the credential", async () => {
  const cloud = await startCloud();
  const [leader, , absent] = await leaderFirst(await startMesh(cloud), clusterOf(cloud));
  const { clusterId, nodes } = clusterOf(cloud);
  const node = nodes.find(({ registerId }) => registerId === absent.session.registerId)?.id ?? "";
  await absent.counter.kill();
  const impostor = (instance: string) =>
    startImpostor("_brimvale-mesh._tcp.local", `${clusterId}.local`, { cluster: clusterId, node }, instance);
  // A copy of the counter's advert under another name is not tried at all; under its own name it is.
  const [copy, seen] = [await impostor(`${clusterId}-${node}0`), await impostor(`${clusterId}-${node}`)];
  await leader.counter.restart(); // which has heard no other advert of that name
  await waitFor("the leader to try the impostor", () => seen.connections > 2);
  await leader.sell({ "MILK-1L": 1 });
  expect(copy.connections).toBe(0);
  expect(seen.requests).toBe(0);
  copy.stop();

  // An impostor that kept the counter's name would keep its true advert from being heard.
  seen.stop();
  await absent.counter.start();
  await waitFor(
    "the true counter",
    async () => (await unitsOnSale(absent.counter, cloud.product("MILK-1L"))) === 199,
  );
});

test("the leader uploads a sale that no counter's receipt will, and records the cloud's refusal", async () => {
  const cloud = await startCloud();
  const [shift] = await startMesh(cloud, [{}]);
  const submitWithoutReceipt = async () => {
    const { activitySessionId: _, ...input } = await shift.checkout({ "MILK-1L": 1 });
    const request = {
      sale: { requestId: input.requestId, input },
      nodeId: "1",
      originUserId: cloud.users.cashier.id,
    };
    expect((await submitTo(shift.counter, clusterOf(cloud), request)).status).toBe(200);
    return input.requestId as string;
  };
  cloud.fault("/merchant/pos/counter-sales", { status: 409, skip: 1 });
  const receipts = [await submitWithoutReceipt(), await submitWithoutReceipt()];

  const states = await waitFor("both outcomes", async () => {
    const { body } = await submitTo(shift.counter, clusterOf(cloud), { read: true, receipts });
    return body.outbox.length === 0 ? body : undefined;
  });
  expect(states.acknowledged).toEqual({ [receipts[0]]: salesOf(cloud.state)[receipts[0]].id });
  expect(states.receiptConflicts).toEqual({ [receipts[1]]: "API error 409: Forced failure" });
});

test("the leader books a sale that the cloud answers with another sale's booking under a number of its own, once", async () => {
  const cloud = await startCloud();
  const [shift] = await startMesh(cloud, [{}]);
  const { activitySessionId: _, ...input } = await shift.checkout({ "RICE-5KG": 1 });
  // As a copy of the counter, put back, had sold another basket under the cart's number.
  const milk = { productId: cloud.product("MILK-1L").id, quantity: 1, unitPrice: 290, lineTotal: 290 };
  const taken = {
    idempotencyKey: input.requestId,
    registerId: shift.session.registerId,
    paymentMethod: "CASH",
  };
  const other = bookSale(cloud.state, { ...taken, items: [milk] }, cloud.users.cashier.id);
  const request = {
    sale: { requestId: input.requestId, input },
    nodeId: "1",
    originUserId: cloud.users.cashier.id,
  };
  expect((await submitTo(shift.counter, clusterOf(cloud), request)).status).toBe(200);

  const states = await waitFor("the leader's upload", async () => {
    const { body } = await submitTo(shift.counter, clusterOf(cloud), {
      read: true,
      receipts: [input.requestId],
    });
    return body.outbox.length === 0 ? body : undefined;
  });
  expect(states.receiptConflicts).toEqual({});
  const booked = Object.values(salesOf(cloud.state)).filter(({ id }) => id !== other.id);
  expect(booked.map(({ items }) => items.map(({ productId }) => productId))).toEqual([
    [cloud.product("RICE-5KG").id],
  ]);
  expect(states.acknowledged).toEqual({ [input.requestId]: booked[0].id });
});

test("the leader holds back another counter's sale until that counter's cashier activity reaches the cloud", async () => {
  const cloud = await startCloud();
  const [leader, other] = await leaderFirst(await startMesh(cloud, [{}, {}]), clusterOf(cloud));
  const { nodes } = clusterOf(cloud);
  const nodeId = nodes.find(({ registerId }) => registerId === other.session.registerId)?.id;
  const activity = cloud.fault("/merchant/pos/activity", {
    status: 503,
    times: Infinity,
    when: ({ body }) => body?.registerId === other.session.registerId,
  });
  // As a counter sends a sale that no receipt of its own will upload: the leader takes it to the cloud.
  const input = await other.checkout({ "MILK-1L": 1 });
  const request = {
    sale: { requestId: input.requestId, input },
    nodeId,
    originUserId: cloud.users.cashier.id,
  };
  expect((await submitTo(leader.counter, clusterOf(cloud), request)).status).toBe(200);
  const outcome = async () =>
    (await submitTo(leader.counter, clusterOf(cloud), { read: true, receipts: [input.requestId] })).body;
  await waitFor("the leader's tries", () =>
    cloud.requestsTo("/merchant/pos/counter-sales").some(({ status }) => status === 409),
  );
  expect(await outcome()).toMatchObject({ outbox: [expect.anything()], receiptConflicts: {} });

  activity.clear();
  const settled = await waitFor("the sale to be booked", async () => {
    const body = await outcome();
    return body.outbox.length === 0 ? body : undefined;
  });
  expect(settled.receiptConflicts).toEqual({});
  expect(settled.acknowledged).toEqual({ [input.requestId]: salesOf(cloud.state)[input.requestId].id });
});

test("the owner settles the sales of a counter that is gone, stock refreshes resume, and its sale still arrives once", async () => {
  const cloud = await startCloud();
  const shifts = await startMesh(cloud, Array(3).fill({ user: cloud.users.owner }));
  const [lost, owners, idle] = await leaderFirst(shifts, clusterOf(cloud));
  const { nodes } = clusterOf(cloud);
  const nodeOf = ({ session }: Shift) =>
    nodes.find(({ registerId }) => registerId === session.registerId)?.id;
  const node = nodeOf(lost);
  // Two followers send each other nothing, so only the watch's own question hears the idle one.
  const contact = () =>
    owners.counter.query(`SELECT heard_at,silent_ms FROM mesh_peer_contacts WHERE node_id='${nodeOf(idle)}'`);
  await waitFor("the idle counter to be heard", () => contact()[0]?.heard_at);
  expect(contact()).toEqual([{ heard_at: expect.any(Number), silent_ms: 0 }]);

  const milk = cloud.product("MILK-1L");
  const outage = cloud.fault(UPLOAD, { status: 503, times: Infinity }); // only the lost counter can upload it
  const sale = await lost.sell({ "MILK-1L": 1 });
  await lost.counter.kill();
  setStock(cloud.state, milk.id, 500);

  const holding = () => owners.counter.call("pos_list_lost_counters");
  expect(await holding()).toMatchObject([{ nodeId: node, openSales: 1, lost: false, sales: [] }]);
  const settle = { nodeId: node, reason: "Counter taken away", confirmed: true };
  for (const [change, error] of [
    [{}, /^That counter was heard from within the last day/],
    [{ confirmed: false }, /^Owner confirmation is required/],
    [{ reason: " four " }, /^Enter a reason/],
    [{ nodeId: nodeOf(idle) }, /^That counter has no open sales/],
  ] as const) {
    expect(await owners.counter.refusal("pos_settle_lost_counter", { ...settle, ...change })).toMatch(error);
  }
  await idle.counter.signIn(cloud.users.cashier);
  expect(await idle.counter.refusal("pos_list_lost_counters")).toMatch(/^Only the store owner can settle/);
  expect(await unitsOnSale(owners.counter, milk)).toBe(199);

  // A day of watching, without waiting for one, once a watch has found it silent.
  const age = `UPDATE mesh_peer_contacts SET silent_ms=silent_ms+86400000 WHERE node_id='${node}' AND silent_ms>0`;
  await waitFor(
    "the lost counter to be found silent",
    () => owners.counter.query(`${age} RETURNING 1`).length > 0,
  );
  const [settled] = await waitFor("a watch that has seen its sale", async () => {
    const counters = await holding();
    return counters[0]?.lost ? counters : undefined;
  });
  const alive = [owners, idle].map(({ counter }) => counter);
  await waitFor(
    "the leader to miss it",
    async () => (await leaderHeard(alive, clusterOf(cloud), node as string)) === false,
  );
  expect(settled).toMatchObject({ lost: true, sales: [{ requestId: sale, amount: expect.any(Number) }] });
  expect(await owners.counter.call("pos_settle_lost_counter", settle)).toBe(1);
  expect(owners.counter.query("SELECT action, client_mutation_id FROM sync_conflict_audit")).toEqual([
    { action: "SETTLE_LOST_COUNTER_SALE", client_mutation_id: sale },
  ]);
  await waitFor(
    "the delivery to reach the tills",
    async () => (await unitsOnSale(owners.counter, milk)) === 500,
  );
  expect(await holding()).toEqual([]);

  outage.clear();
  await lost.counter.start();
  await waitFor("its sale in the cloud", () => salesOf(cloud.state)[sale]);
  await waitFor("the acknowledgement", async () => {
    const [leader] = await leaderFirst(shifts, clusterOf(cloud));
    const { body } = await submitTo(leader.counter, clusterOf(cloud), { read: true, receipts: [sale] });
    return body.acknowledged?.[sale] === salesOf(cloud.state)[sale].id;
  });
  expect(Object.keys(salesOf(cloud.state))).toEqual([sale]);
});

test("a counter forgets the sales that the cloud has booked, and still settles a confirmation sent late", async () => {
  const cloud = await startCloud();
  const [shift] = await startMesh(cloud, [{ keptSales: 2 }]);
  const { counter } = shift;
  const unconfirmed = () => counter.value("SELECT count(*) FROM pos_activation_receipts WHERE mesh_acked=0");
  const sold: string[] = [];
  for (let count = 0; count < 4; count++) sold.push(await shift.sell({ "MILK-1L": 1 }));
  const acknowledged = async () => {
    const { body } = await submitTo(counter, clusterOf(cloud), { read: true, receipts: sold });
    return body.acknowledged as Record<string, string>;
  };
  await waitFor("the first sale forgotten", async () => {
    const known = await acknowledged();
    return unconfirmed() === 0 && known[sold[3]] && !known[sold[0]];
  });

  // As if the leader's answer to its confirmation had been lost.
  counter.query(`UPDATE pos_activation_receipts SET mesh_acked=0 WHERE request_id='${sold[0]}'`);
  await waitFor("the late confirmation settled", () => unconfirmed() === 0);
  expect(Object.keys(await acknowledged())).not.toContain(sold[0]);
});

test("a completed sale pressed again is answered from the counter's record once the shop has forgotten it", async () => {
  const cloud = await startCloud();
  const shifts = await startMesh(cloud, [{ keptSales: 1 }, { keptSales: 1 }, { keptSales: 1 }]);
  const [first, second] = shifts;
  const [leader] = await leaderFirst(shifts, clusterOf(cloud));
  const input = await first.checkout({ "SAFFRON-1G": 1 });
  const sold = await first.counter.call("pos_complete_sale", { input });
  const unconfirmed = "SELECT count(*) FROM pos_activation_receipts WHERE server_id IS NULL OR mesh_acked=0";
  await first.waitForUploads();
  await waitFor("the booking acknowledged", () => first.counter.value(unconfirmed) === 0);
  const listed = async () => {
    const { body } = await submitTo(leader.counter, clusterOf(cloud), {
      read: true,
      receipts: [input.requestId],
    });
    return input.requestId in body.acknowledged;
  };
  while (await listed()) await second.sell({ "MILK-1L": 1 });

  // As the page does once a power cut has left the answer unknown.
  expect(await first.counter.call("pos_complete_sale", { input })).toEqual({
    ...sold,
    syncState: "SYNCED",
    uploaded: true,
  });
  expect(first.counter.value("SELECT count(*) FROM mesh_attempt")).toBe(0);
  expect(first.counter.value(`SELECT sync_state FROM sales WHERE id='${input.requestId}'`)).toBe("SYNCED");
  expect(salesOf(cloud.state)[input.requestId]).toBeDefined();
});
