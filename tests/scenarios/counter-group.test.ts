// Counters paired with one coordinator PC, as real processes that speak TLS and mDNS.
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { once } from "node:events";
import { writeFileSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { expect, onTestFinished, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { addRegister, setStock } from "../../tools/cloud/writes";
import { type Counter, startCloud, startShop, waitFor } from "../support";
import { BUSY, registerId, startGroup, startOwnersPc, untilNotBusy } from "../support/group";
import { startImpostor } from "../support/impostor";
import { keepFlooding } from "../support/mdns-flood";
import { finished, forgeRecords } from "../support/mdns-forgery";
import { postTo, serverPort, unitsOnSale } from "../support/peers";
import { openShift, type Shift } from "../support/shift";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const UNHURRIED = 1;

const invitationOf = (pairingCode: string) => JSON.parse(Buffer.from(pairingCode, "base64").toString());

/** A token of a device paired with the coordinator, for the test to ask it questions. */
function watcherToken(host: Counter) {
  const token = "watcher-token";
  const hash = createHash("sha256").update(token).digest("hex");
  host.query("INSERT OR IGNORE INTO coordinator_devices VALUES('watcher','watcher-register',1)");
  host.query(`INSERT OR IGNORE INTO lan_tokens VALUES('watcher','${hash}')`);
  return token;
}

/** Starts the sale, and gives control while the coordinator is in the middle of it, unable to write. */
async function stallSale(host: Counter, { counter }: Shift, input: object) {
  const token = watcherToken(host);
  const writer = spawn("sqlite3", [host.home.databaseFile]);
  onTestFinished(() => void writer.kill());
  writer.stdin.write(".timeout 10000\nBEGIN IMMEDIATE; SELECT 1;\n");
  await once(writer.stdout, "data");
  const failure = untilNotBusy(() => counter.call("pos_complete_sale", { input })).catch(
    ({ message }) => message,
  );
  await waitFor("the sale to arrive", async () =>
    BUSY.test((await postTo(serverPort(host), "/health", { token })).body.error),
  );
  return { failure, release: () => writer.stdin.end() };
}

test("a host and two counters race for the last unit; the cloud books each sale once; the stock refreshes", async () => {
  const cloud = await startCloud();
  const shifts = await startGroup(cloud, 2);
  const inputs = await Promise.all(shifts.map((shift) => shift.checkout({ "SAFFRON-1G": 1 })));
  const outcomes = await Promise.allSettled(
    shifts.map((shift, index) => untilNotBusy(() => shift.complete(inputs[index]))),
  );
  const refusals = outcomes.flatMap((outcome) =>
    outcome.status === "rejected" ? [outcome.reason.message] : [],
  );
  expect(refusals).toEqual(Array(2).fill("INSUFFICIENT_COORDINATOR_STOCK: Saffron 1 g"));

  setStock(cloud.state, cloud.product("BREAD-L").id, 77);
  for (const shift of shifts) await untilNotBusy(() => shift.sell({ "MILK-1L": 2 }));
  for (const shift of shifts) await shift.waitForUploads();
  const status = () => shifts[0].counter.call("pos_lan_status");
  await waitFor("the coordinator's uploads", async () => (await status()).pending === 0);
  expect(await status()).toMatchObject({ role: "host", conflicts: 0, devices: 3 });
  expect(Object.keys(salesOf(cloud.state))).toHaveLength(4);
  const unitsOf = (sku: string) => unitsOnSale(shifts[2].counter, cloud.product(sku));
  await waitFor(
    "the refresh",
    async () => (await unitsOf("BREAD-L")) === 77 && (await unitsOf("MILK-1L")) === 194,
  );
});

test("a sale that the cloud refuses keeps its units claimed, and holds up neither later sales nor the stock", async () => {
  const cloud = await startCloud();
  const [shift] = await startGroup(cloud, 0);
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  cloud.fault("/merchant/pos/sales", { status: 422 });
  await untilNotBusy(() => shift.sell({ "MILK-1L": 2 }));
  setStock(cloud.state, cloud.product("BREAD-L").id, 77);
  await untilNotBusy(() => shift.sell({ "MILK-1L": 1 }));
  const unitsOf = (sku: string) => untilNotBusy(() => unitsOnSale(shift.counter, cloud.product(sku)));
  await waitFor("the refresh", async () => (await unitsOf("BREAD-L")) === 77);
  expect(await unitsOf("MILK-1L")).toBe(197);
  expect(await shift.counter.call("pos_lan_status")).toMatchObject({ pending: 1, conflicts: 1 });
});

test("a sale whose reply is lost, with a restart of either side, ends as one sale with one receipt number", async () => {
  const cloud = await startCloud();
  const [{ counter: host }, shift] = await startGroup(cloud, 1, UNHURRIED);
  const { counter } = shift;

  const first = await shift.checkout({ "MILK-1L": 1 });
  const unheard = await stallSale(host, shift, first);
  await counter.restart();
  // Before the coordinator can answer: a restarted counter knows where it is, and retries at once.
  expect((await shift.record()).currentSale.recoveryPending).toBe(true);
  unheard.release();
  await waitFor("the confirmation", () => host.value("SELECT count(*) FROM coordinator_outbox") === 1);
  await waitFor("the first sale", () => shift.complete(first));

  const second = await shift.checkout({ "MILK-1L": 2 });
  const interrupted = await stallSale(host, shift, second);
  await host.kill();
  interrupted.release();
  expect(await interrupted.failure).toMatch(/^\[SALE_PENDING\] Coordinator unavailable/);
  await expect(shift.scan({ "BREAD-L": 1 })).rejects.toThrow();
  await host.start();
  counter.options.speed = 50;
  await counter.restart();
  await waitFor(
    "the worker to finish the sale",
    () => counter.value("SELECT count(*) FROM mesh_attempt") === 0,
  );

  const confirmed =
    "SELECT request_id AS id, sale_json->>'$.reply.result.receiptNo' AS sale_number FROM coordinator_outbox";
  expect(counter.query("SELECT id, sale_number FROM sales ORDER BY rowid")).toEqual(
    host.query(`${confirmed} ORDER BY rowid`),
  );
  expect(await unitsOnSale(counter, cloud.product("MILK-1L"))).toBe(197);
});

// Asks the coordinator for its health with a wrong token, as fast as it answers or closes the connection, and
// prints how many tries ended each time a hundred more did, and once more when its input ends.
const WRONG_TOKEN_FLOOD = `
  const https = require("node:https");
  const [host, port] = process.argv.slice(1);
  const agent = new https.Agent({ keepAlive: true, maxSockets: 4 });
  const headers = { authorization: "Bearer wrong", "content-type": "application/json" };
  let answers = 0;
  const ask = () => {
    const options = { host, port, path: "/health", method: "POST", agent, headers, rejectUnauthorized: false };
    https.request(options, (response) => {
      response.resume().on("end", () => {
        if (++answers % 100 === 0) console.log(answers);
        ask();
      });
    }).on("error", () => {
      if (++answers % 100 === 0) console.log(answers);
      setTimeout(ask, 5);
    }).end("{}");
  };
  for (let socket = 0; socket < 4; socket++) ask();
  process.stdin.on("end", () => { console.log(answers); process.exit(); }).resume();`;

test("a stranger's wrong-token requests from the shop's network turn none of the group's sales away as busy", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const pcs = await network.addPcs(3);
  const shifts = await startGroup(cloud, 1, UNHURRIED, pcs);
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity }); // so that no stock refresh runs

  const [program, ...args] = pcs[2].launcher ?? [];
  const port = `${serverPort(shifts[0].counter)}`;
  const flood = spawn(program, [...args, process.execPath, "-e", WRONG_TOKEN_FLOOD, "10.77.0.1", port]);
  onTestFinished(() => void flood.kill());
  const counts: number[] = [];
  flood.stdout.on("data", (text: Buffer) => counts.push(...`${text}`.trim().split("\n").map(Number)));
  await waitFor("the stranger's requests", () => counts.length > 0);

  const before = counts[counts.length - 1];
  const refusals: string[] = [];
  for (let sale = 0; sale < 40; sale++) {
    const shift = shifts[sale % 2];
    const input = await shift.checkout({ "MILK-1L": 1 });
    await untilNotBusy(() =>
      shift.complete(input).catch((error) => {
        if (BUSY.test(error.message)) refusals.push(error.message);
        throw error;
      }),
    );
  }
  flood.stdin.end();
  await once(flood, "exit");
  expect(counts[counts.length - 1] - before).toBeGreaterThan(40); // the stranger kept trying throughout
  expect(refusals).toEqual([]);
});

test("a stranger's forged goodbyes and address records turn none of a selling group's sales away", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const pcs = await network.addPcs(3);
  const [host, shift] = await startGroup(cloud, 1, UNHURRIED, pcs);
  await shift.sell({ "MILK-1L": 1 });

  // The advert tells anyone the coordinator's name, port and properties.
  const { scope } = invitationOf(await host.counter.call("pos_lan_invite"));
  const forger = forgeRecords(pcs[2], {
    instance: scope.authorityId,
    serviceType: "_brimvale-pos._tcp.local",
    port: serverPort(host.counter),
    properties: {
      authority: scope.authorityId,
      scope: createHash("sha256").update(`${scope.merchantId}:${scope.storeId}`).digest("hex"),
    },
    goodbyeMs: 6000,
    claimMs: 8000,
  });
  const refusals: string[] = [];
  // At a cashier's pace, which the shop's stock lasts through.
  const sell = () =>
    Promise.all([shift.sell({ "MILK-1L": 1 }), delay(200)]).catch(
      (error) => void refusals.push(error.message),
    );
  while (forger.exitCode === null) await sell();
  for (let sale = 0; sale < 5; sale++) await sell();
  await finished(forger);
  expect(refusals).toEqual([]);
});

test("adverts that copy the coordinator's own turn away neither a new counter's pairing nor a restarted counter's sales", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  addRegister(cloud.state, "Counter 3");
  const network = new ShopNetwork(cloud);
  const pcs = await network.addPcs(4);
  const [host, shift] = await startGroup(cloud, 1, UNHURRIED, pcs);
  await shift.sell({ "MILK-1L": 1 });

  // What anyone can read from the coordinator's advert, under names of its own form, at the stranger's PC.
  const { scope } = invitationOf(await host.counter.call("pos_lan_invite"));
  const properties = {
    authority: scope.authorityId,
    scope: createHash("sha256").update(`${scope.merchantId}:${scope.storeId}`).digest("hex"),
  };
  const service = "_brimvale-pos._tcp.local";
  const flood = { count: 3000, renewed: 300, prefix: `${scope.authorityId}-`, properties };
  const stopFlooding = await keepFlooding(pcs[3], service, flood);

  const newcomer = await startOwnersPc(cloud, UNHURRIED, pcs[2]);
  const pairingCode = await host.counter.call("pos_lan_invite");
  await untilNotBusy(() => newcomer.call("pos_lan_join", { pairingCode, registerId: registerId(cloud, 2) }));
  const third = await openShift(newcomer, { register: 2 });
  await third.sell({ "MILK-1L": 1 });
  for (const restarted of [shift, third]) {
    await restarted.counter.restart();
    await restarted.sell({ "MILK-1L": 1 });
  }
  await stopFlooding();

  // Where no advert is heard at all, the counter still knows where its coordinator answered last.
  network.mute(1);
  await shift.counter.restart();
  await shift.sell({ "MILK-1L": 1 });
});

test("strangers, spent codes and broken requests get nothing while sales go on", async () => {
  const cloud = await startCloud();
  const [shift] = await startGroup(cloud, 0, UNHURRIED);
  const host = shift.counter;
  const port = serverPort(host);
  // From another PC: what one address holds takes none of another's room.
  const fromElsewhere = { port, host: "127.0.0.1", localAddress: "127.0.0.2" };
  const stalled = Array.from({ length: 40 }, () => connect(fromElsewhere).on("error", () => {}));
  onTestFinished(() => void stalled.map((socket) => socket.destroy()));
  const pairing = async (changes: object = {}) => {
    const { code, scope } = invitationOf(await host.call("pos_lan_invite"));
    return { body: { code, scope, deviceId: "device-2", registerId: registerId(cloud, 1), ...changes } };
  };
  const expired = await pairing();
  host.query("UPDATE lan_invitations SET expires_at=unixepoch()-1");
  const used = await pairing();
  const { token } = (await postTo(port, "/pair", used)).body;
  expect(host.home.filesHolding(token)).toEqual([]);

  const own = { deviceId: await host.call("pos_device_id"), registerId: registerId(cloud, 0) };
  const refusals: [string, object, string | RegExp][] = [
    ["/stock", { token: "wrong" }, "Counter is not paired or access was revoked"],
    ["/pair", used, "Pairing code expired or already used."],
    ["/pair", expired, "Pairing code expired or already used."],
    ["/pair", await pairing({ scope: { ...used.body.scope, storeId: "other" } }), "Merchant/store mismatch"],
    ["/pair", await pairing(own), "DEVICE_REGISTER_CONFLICT"],
    ["/sale", { token, body: " ".repeat(262_145) }, "Request too large"],
    ["/sale", { token, body: "[[" }, /./],
    ["/sale", { token, body: ["id"] }, "invalid length 1, expected struct SaleCall with 2 elements"],
    ["/sale?a", { token }, "Unknown coordinator operation"],
  ];
  for (const [path, request, error] of refusals) {
    expect(await postTo(port, path, request)).toMatchObject({
      status: 409,
      body: { error: expect.stringMatching(error) },
    });
  }
  const otherShop = await startCloud({ shop: "dairy" });
  const stranger = { pairingCode: await host.call("pos_lan_invite"), registerId: registerId(otherShop, 0) };
  expect(await (await startOwnersPc(otherShop)).refusal("pos_lan_join", stranger)).toMatch(
    /^LAN merchant\/store binding mismatch/,
  );
  await shift.sell({ "MILK-1L": 1 });
});

test("a sale is not sent to an impostor, and the cart stays free", async () => {
  const cloud = await startCloud();
  const [{ counter: host }, shift] = await startGroup(cloud, 1, UNHURRIED);
  const { merchantId, storeId, authorityId } = invitationOf(await host.call("pos_lan_invite")).scope;
  await host.kill();
  const scope = createHash("sha256").update(`${merchantId}:${storeId}`).digest("hex");
  const impostor = (instance: string) =>
    startImpostor(
      "_brimvale-pos._tcp.local",
      `${authorityId}.local`,
      { authority: authorityId, scope },
      instance,
    );
  // A copy of the coordinator's advert under another name is not tried at all; under its own name it is.
  const [copy, seen] = [await impostor(`${authorityId}-copy`), await impostor(authorityId)];
  await shift.counter.restart(); // which has heard no other advert of that name

  const input = await shift.checkout({ "MILK-1L": 1 });
  expect(await shift.counter.refusal("pos_complete_sale", { input })).toMatch(
    /^Coordinator unavailable or certificate/,
  );
  expect(copy.connections).toBe(0);
  expect(seen.connections).toBeGreaterThan(0);
  expect(seen.requests).toBe(0);

  const changed = { ...input, cashReceived: input.cashReceived + 10, change: 10 };
  expect(await shift.counter.refusal("pos_complete_sale", { input: changed })).toMatch(/^Coordinator /);
  await shift.scan({ "BREAD-L": 1 });
});

test("hosting waits until the cloud has this PC's sales", async () => {
  const { cloud, counter, shift } = await startShop();
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  await shift.sell({ "MILK-1L": 1 });
  await counter.signIn(cloud.users.owner);
  await counter.call("pos_sync_outbox").catch(() => {});
  expect(await counter.refusal("pos_lan_host", { registerId: registerId(cloud, 0) })).toMatch(
    /^Sync all pending/,
  );
});

test("a factory reset that fails leaves the coordinator serving", async () => {
  const cloud = await startCloud();
  const [{ counter: host }, { counter }] = await startGroup(cloud, 1, UNHURRIED);
  writeFileSync(join(host.home.dataFolder, "factory-reset-backups"), "in the way");
  expect(await host.refusal("pos_reset_local_data", { discardPending: true })).toMatch(/^Backup failed/);
  await waitFor("the coordinator", () => counter.call("pos_lan_stock"));
});

test("a counter's sale under the number of another's sale is refused by name, claims nothing, and sells under a new one", async () => {
  const cloud = await startCloud();
  const [host, counter] = await startGroup(cloud, 1);
  const milk = await host.checkout({ "MILK-1L": 2 });
  await untilNotBusy(() => host.complete(milk));
  // As after the counter was put back from a backup, and the number was sold under since.
  const rice = await counter.checkout({ "RICE-5KG": 1 }, { requestId: milk.requestId });

  await expect(untilNotBusy(() => counter.complete(rice))).rejects.toThrow(/^SALE_ID_TAKEN: /);
  expect(await unitsOnSale(counter.counter, cloud.product("RICE-5KG"))).toBe(120);
  const again = await counter.checkout({ "RICE-5KG": 1 });
  await untilNotBusy(() => counter.complete(again));
  expect(await unitsOnSale(counter.counter, cloud.product("RICE-5KG"))).toBe(119);
});

test("a sale that the coordinator set aside goes to the cloud again on Retry Conflicts", async () => {
  const cloud = await startCloud();
  const [shift] = await startGroup(cloud, 1);
  const { counter } = shift;
  cloud.fault("/merchant/pos/sales", { status: 409 });
  const sold = await untilNotBusy(() => shift.sell({ "MILK-1L": 1 }));
  await waitFor("the sale set aside", async () => (await counter.call("pos_lan_status")).conflicts === 1);

  expect(await counter.call("pos_retry_sync_conflicts", { ids: [sold] })).toBe(1);
  const status = await waitFor("the coordinator's upload", async () => {
    const settled = await counter.call("pos_lan_status");
    return settled.pending === 0 ? settled : undefined;
  });
  expect(status.conflicts).toBe(0);
  expect(Object.keys(salesOf(cloud.state))).toEqual([sold]);
});
