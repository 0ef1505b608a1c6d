// What strangers on the shop's network cost the counters' sales: guessed pairing codes, bare handshakes and
// requests without a credential from many addresses, each measured beside quiet sales in the same run.
import { spawn } from "node:child_process";
import { once } from "node:events";
import type { Counter } from "../tests/support/counter";
import { clusterOf, leaderFirst, serverPort, waitForMesh } from "../tests/support/peers";
import { openShift, type Shift } from "../tests/support/shift";
import { holdFromEachAddress, STRANGER_KINDS } from "../tests/support/strangers";
import type { Cloud } from "../tools/cloud/cloud";
import { setStock } from "../tools/cloud/writes";
import type { Bench } from "./harness";
import { FIVE_LINES, medianSalesMs, startShift } from "./selling";

const LIMIT = 1.3;

// Guesses of a pairing code on kept-alive connections, as fast as they are answered.
const PAIRING_GUESSES = `
  const https = require("node:https");
  const [port, scope] = process.argv.slice(1);
  const agent = new https.Agent({ keepAlive: true, maxSockets: 32 });
  let guess = 0;
  const ask = () => {
    const body = JSON.stringify({ code: "guess-" + guess++, deviceId: "d", registerId: "r", scope: JSON.parse(scope) });
    const options = { host: "127.0.0.1", port, path: "/pair", method: "POST", agent, rejectUnauthorized: false };
    https.request(options, (response) => response.resume().on("end", ask)).on("error", () => setTimeout(ask, 5)).end(body);
  };
  for (let socket = 0; socket < 32; socket++) ask();`;

// Requests of one body on kept-alive connections, as fast as they are answered, from many PCs of the shop's
// network at once: 64 connections from 50 addresses.
const FROM_MANY_ADDRESSES = `
  const https = require("node:https");
  const [port, path, body] = process.argv.slice(1);
  const senders = Array.from({ length: 50 }, (_, pc) => ({
    agent: new https.Agent({ keepAlive: true }),
    localAddress: "127.0.0." + (pc + 2),
  }));
  const ask = ({ agent, localAddress }) => {
    const options = { host: "127.0.0.1", port, path, method: "POST", agent, localAddress, rejectUnauthorized: false };
    const again = () => ask({ agent, localAddress });
    https.request(options, (response) => response.resume().on("end", again)).on("error", () => setTimeout(again, 5)).end(body);
  };
  for (let socket = 0; socket < 64; socket++) ask(senders[socket % senders.length]);`;

// Connections that shake hands and leave, sixteen at a time.
const HANDSHAKES = `
  const tls = require("node:tls");
  const [port] = process.argv.slice(1);
  const shake = () => {
    const socket = tls.connect({ host: "127.0.0.1", port, rejectUnauthorized: false });
    socket.on("secureConnect", () => socket.destroy()).on("close", shake).on("error", () => {});
  };
  for (let socket = 0; socket < 16; socket++) shake();`;

/** Starts the flood, and gives what stops it. */
function startFlood(bench: Bench, script: string, ...args: string[]) {
  const flood = spawn(process.execPath, ["-e", script, ...args], { stdio: "ignore" });
  bench.onFinished(() => flood.kill());
  return async () => {
    flood.kill();
    await once(flood, "exit");
  };
}

async function during<T>(stop: () => Promise<void>, work: () => Promise<T>) {
  try {
    return await work();
  } finally {
    await stop();
  }
}

async function startOwnersPc(bench: Bench, cloud: Cloud) {
  const counter = await bench.startCounter(cloud);
  await counter.call("pos_device_id");
  await counter.signIn(cloud.users.owner, true);
  await counter.call("pos_pull_catalog");
  return counter;
}

/** Enough for the many sales of a comparison. */
function stockUp(cloud: Cloud) {
  for (const sku of Object.keys(FIVE_LINES)) setStock(cloud.state, cloud.product(sku).id, 100_000);
}

async function startGroup(bench: Bench, cloud: Cloud) {
  stockUp(cloud);
  const host = await startOwnersPc(bench, cloud);
  await host.call("pos_lan_host", { registerId: cloud.state.registers[0].id });
  const counter = await startOwnersPc(bench, cloud);
  const pairingCode = await host.call("pos_lan_invite");
  await counter.call("pos_lan_join", { pairingCode, registerId: cloud.state.registers[1].id });
  const { scope } = JSON.parse(Buffer.from(await host.call("pos_lan_invite"), "base64").toString());
  return { host, scope, shift: await openShift(counter, { register: 1 }) };
}

async function compare(bench: Bench, name: string, shift: Shift, flood: () => () => Promise<void>) {
  const [quiet] = await medianSalesMs(shift);
  const [flooded] = await during(flood(), () => medianSalesMs(shift));
  bench.report({
    name,
    value: flooded,
    unit: "ms",
    reference: { name: "quiet", value: quiet },
    limit: LIMIT,
  });
}

export default async function (bench: Bench) {
  const groupCloud = await bench.startCloud();
  const { host, scope, shift } = await startGroup(bench, groupCloud);
  const port = (counter: Counter) => `${serverPort(counter)}`;
  await compare(bench, "group sale while a stranger guesses pairing codes", shift, () =>
    startFlood(bench, PAIRING_GUESSES, port(host), JSON.stringify(scope)),
  );
  await compare(bench, "group sale while a stranger shakes hands", shift, () =>
    startFlood(bench, HANDSHAKES, port(host)),
  );
  const guess = JSON.stringify({ code: "guess", deviceId: "d", registerId: "r", scope });
  await compare(bench, "group sale while strangers guess pairing codes from 50 addresses", shift, () =>
    startFlood(bench, FROM_MANY_ADDRESSES, port(host), "/pair", guess),
  );

  const meshCloud = await bench.startCloud();
  stockUp(meshCloud);
  const shifts = [];
  for (const register of [0, 1, 2]) shifts.push(await startShift(bench, meshCloud, register));
  await waitForMesh(shifts.map(({ counter }) => counter));
  const [leader, follower] = await leaderFirst(shifts, clusterOf(meshCloud));
  await compare(
    bench,
    "mesh sale at a follower while a stranger shakes hands with the leader",
    follower,
    () => startFlood(bench, HANDSHAKES, port(leader.counter)),
  );
  await compare(
    bench,
    "mesh sale at a follower while strangers submit to the leader from 50 addresses without a credential",
    follower,
    () =>
      startFlood(bench, FROM_MANY_ADDRESSES, port(leader.counter), "/submit", JSON.stringify({ sale: {} })),
  );
  // The leader's own sales, while a stranger holds a connection from each of 200 addresses.
  const addresses = Array.from({ length: 200 }, (_, at) => `127.0.1.${at + 1}`);
  const held = { hello: "an unfinished handshake", refused: "a refused request", endless: "an endless body" };
  for (const kind of STRANGER_KINDS) {
    const stranger = () =>
      holdFromEachAddress([], addresses, kind, "127.0.0.1", serverPort(leader.counter), (stop) =>
        bench.onFinished(stop),
      ).stop;
    await compare(
      bench,
      `mesh sale at the leader while a stranger holds ${held[kind]} from 200 addresses`,
      leader,
      stranger,
    );
  }
}
