// A stranger on the shop's network who opens connections to a coordinator or the mesh's leader, says hello and
// then nothing, and opens another for each that is closed: the counters still pair, connect and sell, on PCs of
// two cores too.
import { type ChildProcess, spawn } from "node:child_process";
import { once } from "node:events";
import { expect, onTestFinished, test } from "vitest";
import { addRegister } from "../../tools/cloud/writes";
import { startCloud, waitFor } from "../support";
import { registerId, startGroup, startOwnersPc, untilNotBusy } from "../support/group";
import { clusterOf, leaderFirst, serverPort, startMesh, submitTo } from "../support/peers";
import { openShift } from "../support/shift";
import { offlineSales } from "../support/shop-log";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";
import { holdFromEachAddress, STRANGER_KINDS } from "../support/strangers";

// The first flight of a TLS client, as this machine's own makes it, sent on 2,000 connections at once.
const HELD_HELLOS = `
  const net = require("node:net");
  const tls = require("node:tls");
  const [address, port] = process.argv.slice(1);
  const catcher = net.createServer((socket) => socket.once("data", (hello) => { catcher.close(); socket.destroy(); hold(hello); }));
  catcher.listen(0, "127.0.0.1", () => {
    tls.connect({ host: "127.0.0.1", port: catcher.address().port, rejectUnauthorized: false }).on("error", () => {});
  });
  let reopened = 0;
  const hold = (hello) => {
    const open = () => {
      const socket = net.connect(Number(port), address, () => socket.write(hello));
      socket.resume().on("error", () => {}).on("close", () => { reopened++; setImmediate(open); });
    };
    for (let connection = 0; connection < 2000; connection++) open();
    setInterval(() => console.log(reopened), 250);
  };`;

/** Three counters on two cores each, as small PCs, and a fourth PC for the stranger. */
async function meshOfSmallPcs(network: ShopNetwork) {
  const pcs = await network.addPcs(4);
  for (const pc of [0, 1, 2])
    pcs[pc].launcher = [...(pcs[pc].launcher ?? []), "taskset", "-c", `${2 * pc},${2 * pc + 1}`];
  return pcs;
}

function holdHandshakes(launcher: string[], address: string, port: number) {
  const [program, ...args] = launcher;
  const stranger: ChildProcess = spawn(program, [
    ...args,
    process.execPath,
    "-e",
    HELD_HELLOS,
    address,
    `${port}`,
  ]);
  onTestFinished(() => void stranger.kill("SIGKILL"));
  let reopened = 0;
  stranger.stdout?.on("data", (text: Buffer) => {
    reopened = Number(`${text}`.trim().split("\n").pop());
  });
  return {
    reopened: () => reopened,
    stop: async () => {
      stranger.kill();
      await once(stranger, "exit");
    },
  };
}

test("a stranger holding a connection from each of two hundred addresses keeps no counter of a two-core coordinator from pairing or selling", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  for (const at of STRANGER_KINDS.keys()) addRegister(cloud.state, `Counter ${3 + at}`);
  const network = new ShopNetwork(cloud);
  const pcs = await network.addPcs(3 + STRANGER_KINDS.length);
  pcs[0].launcher = [...(pcs[0].launcher ?? []), "taskset", "-c", "0,1"];
  const strangerPc = 2 + STRANGER_KINDS.length;
  const addresses = network.addAddresses(strangerPc, 50, 200);
  const [host, shift] = await startGroup(cloud, 1, 1, pcs);
  await shift.sell({ "MILK-1L": 1 });

  for (const [at, kind] of STRANGER_KINDS.entries()) {
    const launcher = pcs[strangerPc].launcher ?? [];
    const stranger = holdFromEachAddress(launcher, addresses, kind, "10.77.0.1", serverPort(host.counter));
    await waitFor(
      `the stranger to hold a ${kind} connection from each address`,
      () => stranger.opened() >= 200,
    );
    const newcomer = await startOwnersPc(cloud, 1, pcs[2 + at]);
    const pairingCode = await host.counter.call("pos_lan_invite");
    await untilNotBusy(() =>
      newcomer.call("pos_lan_join", { pairingCode, registerId: registerId(cloud, 2 + at) }),
    );
    const third = await openShift(newcomer, { register: 2 + at });
    await third.sell({ "MILK-1L": 1 });
    await shift.counter.restart();
    for (let sale = 0; sale < 3; sale++) await shift.sell({ "MILK-1L": 1 });
    expect(stranger.opened(), kind).toBeGreaterThanOrEqual(200);
    await stranger.stop();
    await newcomer.kill();
  }
});

test("a stranger holding handshakes open keeps no counter of a two-core coordinator from pairing, reconnecting or selling", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  addRegister(cloud.state, "Counter 3");
  const network = new ShopNetwork(cloud);
  const pcs = await network.addPcs(4);
  pcs[0].launcher = [...(pcs[0].launcher ?? []), "taskset", "-c", "0,1"];
  const [host, shift] = await startGroup(cloud, 1, 1, pcs);
  await shift.sell({ "MILK-1L": 1 });

  const stranger = holdHandshakes(pcs[3].launcher ?? [], "10.77.0.1", serverPort(host.counter));
  await waitFor("the stranger to reopen what is closed", () => stranger.reopened() > 2000);
  const before = stranger.reopened();
  const newcomer = await startOwnersPc(cloud, 1, pcs[2]);
  const pairingCode = await host.counter.call("pos_lan_invite");
  await untilNotBusy(() => newcomer.call("pos_lan_join", { pairingCode, registerId: registerId(cloud, 2) }));
  const third = await openShift(newcomer, { register: 2 });
  await third.sell({ "MILK-1L": 1 });
  for (const restarted of [shift, third]) {
    await restarted.counter.restart();
    for (let sale = 0; sale < 3; sale++) await restarted.sell({ "MILK-1L": 1 });
  }
  const reopened = stranger.reopened() - before;
  await stranger.stop();
  expect(reopened).toBeGreaterThan(1000); // the stranger kept at it throughout
});

test("a stranger holding handshakes open with a two-core leader keeps no restarted counter of the mesh from selling through it", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const pcs = await meshOfSmallPcs(network);
  const shifts = await startMesh(cloud, pcs.slice(0, 3));
  const [leader, ...followers] = await leaderFirst(shifts, clusterOf(cloud));
  const address = `10.77.0.${shifts.indexOf(leader) + 1}`;

  const stranger = holdHandshakes(pcs[3].launcher ?? [], address, serverPort(leader.counter));
  await waitFor("the stranger to reopen what is closed", () => stranger.reopened() > 2000);
  const before = stranger.reopened();
  for (const follower of followers) {
    await follower.counter.restart();
    for (let sale = 0; sale < 3; sale++) await follower.sell({ "MILK-1L": 1 });
  }
  const reopened = stranger.reopened() - before;
  await stranger.stop();
  expect(reopened).toBeGreaterThan(1000);
  expect(followers.map(offlineSales)).toEqual([0, 0]);
});

test("a stranger holding a connection from each of two hundred addresses moves no leadership of a two-core mesh, and the leader sells on", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const cloud = await startCloud();
  const network = new ShopNetwork(cloud);
  const pcs = await meshOfSmallPcs(network);
  const addresses = network.addAddresses(3, 50, 200);
  const shifts = await startMesh(cloud, pcs.slice(0, 3));
  const cluster = clusterOf(cloud);
  const [leader, follower] = await leaderFirst(shifts, cluster);
  const address = `10.77.0.${shifts.indexOf(leader) + 1}`;
  const leads = async () =>
    (await submitTo(leader.counter, cluster, { read: true, stock: false })).status === 200;

  for (const kind of STRANGER_KINDS) {
    const stranger = holdFromEachAddress(
      pcs[3].launcher ?? [],
      addresses,
      kind,
      address,
      serverPort(leader.counter),
    );
    await waitFor(
      `the stranger to hold a ${kind} connection from each address`,
      () => stranger.opened() >= 200,
    );
    for (let sale = 0; sale < 3; sale++) {
      await leader.sell({ "MILK-1L": 1 });
      await follower.sell({ "MILK-1L": 1 });
    }
    expect(await leads(), kind).toBe(true);
    await stranger.stop();
  }
  expect([leader, follower].map(offlineSales)).toEqual([0, 0]);
});
