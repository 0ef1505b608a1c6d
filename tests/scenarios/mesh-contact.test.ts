// What the counters of a shop tell each other about themselves: who is still there, and which sales are settled.

import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { expect, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { addRegister } from "../../tools/cloud/writes";
import { startCloud, waitFor } from "../support";
import { type Flood, floodWithAdverts, keepFlooding } from "../support/mdns-flood";
import {
  addCounter,
  clusterOf,
  leaderFirst,
  leaderHeard,
  promotedNodes,
  serverPort,
  startMesh,
  waitForMesh,
} from "../support/peers";
import type { Shift } from "../support/shift";
import { canMakeNamespaces, NEEDS_NAMESPACES, ShopNetwork } from "../support/shop-network";

const UPLOAD = "/pos/activation/recover";
const DAY_MS = 86_400_000;

async function startShopNetwork(pcs: number) {
  const cloud = await startCloud();
  for (let extra = cloud.state.registers.length; extra < pcs; extra++)
    addRegister(cloud.state, `Counter ${extra + 1}`);
  const network = new ShopNetwork(cloud);
  const options = await Promise.all(Array.from({ length: pcs }, (_, pc) => network.addPc(pc)));
  const shifts = await startMesh(
    cloud,
    options.map((pc) => ({ ...pc, user: cloud.users.owner })),
  );
  const nodeOf = ({ session }: Shift) =>
    clusterOf(cloud).nodes.find(({ registerId }) => registerId === session.registerId)?.id as string;
  return { cloud, network, shifts, nodeOf };
}

// A counter's servers listen inside its own network, so the test tells the counters apart by their logs: the
// first counter and those that it promoted vote, and the fourth is a learner.
test("a learner that is cut off ages no counter that still sells, and the leader keeps a settle from setting one aside", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const { cloud, network, shifts, nodeOf } = await startShopNetwork(4);
  const promoted = promotedNodes(shifts[0].counter);
  const learner = shifts.find((shift) => shift !== shifts[0] && !promoted.includes(nodeOf(shift))) as Shift;
  const [seller, voter] = shifts.filter((shift) => shift !== learner).reverse();
  const others = shifts.filter((shift) => shift !== learner).map(nodeOf);
  const watched = () =>
    learner.counter.query(`SELECT watched_at FROM mesh_peer_contacts WHERE node_id='${nodeOf(seller)}'`)[0]
      ?.watched_at as number | undefined;

  cloud.fault(UPLOAD, { status: 503, times: Infinity }); // so the seller's sale stays open
  const sale = await seller.sell({ "MILK-1L": 1 });
  await waitFor("the learner to see the sale", () =>
    learner.counter.value(`SELECT count(*) FROM mesh_sales_seen WHERE request_id='${sale}'`),
  );

  network.cutOff(shifts.indexOf(learner));
  const passes = [watched() ?? 0];
  while (passes.length < 3) {
    const last = passes[passes.length - 1];
    passes.push(await waitFor("a watch", () => ((watched() ?? 0) > last ? watched() : undefined)));
  }
  // The first watch after the cut may still have heard the leader just before it; none after that counts.
  const silences = learner.counter.query("SELECT node_id,silent_ms FROM mesh_peer_contacts ORDER BY node_id");
  expect(silences.map(({ node_id }) => node_id)).toEqual(others.sort());
  for (const { silent_ms } of silences) expect(silent_ms).toBeLessThanOrEqual(passes[1] - passes[0]);

  // A day of silence that no watch of its own undoes, as a record of an earlier version's might hold.
  learner.counter.query(
    `CREATE TRIGGER aged AFTER UPDATE ON mesh_peer_contacts WHEN NEW.silent_ms<${DAY_MS} BEGIN
       UPDATE mesh_peer_contacts SET silent_ms=${DAY_MS} WHERE node_id=NEW.node_id; END;
     UPDATE mesh_peer_contacts SET silent_ms=${DAY_MS} WHERE node_id='${nodeOf(seller)}';`,
  );
  expect(await learner.counter.call("pos_list_lost_counters")).toMatchObject([
    { nodeId: nodeOf(seller), lost: true },
  ]);
  network.reconnect(shifts.indexOf(learner));
  const settle = { nodeId: nodeOf(seller), reason: "Counter taken away", confirmed: true };
  const refusal = await waitFor("the learner to reach the leader", async () => {
    const text = await learner.counter.refusal("pos_settle_lost_counter", settle);
    return text.startsWith("The leading counter could not be asked") ? undefined : text;
  });
  expect(refusal).toMatch(/^The leading counter has heard from that counter within the last minute/);
  expect(await voter.counter.call("pos_list_lost_counters")).toMatchObject([
    { nodeId: nodeOf(seller), openSales: 1, lost: false },
  ]);
  await seller.sell({ "MILK-1L": 1 });
});

test("a counter that finds its booked sale open again in the shop's state sends its confirmation again", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const { cloud, network, shifts, nodeOf } = await startShopNetwork(3);
  const [, , seller] = shifts;
  const outage = cloud.fault(UPLOAD, { status: 503, times: Infinity });
  const sale = await seller.sell({ "MILK-1L": 1 });
  const holding = () => shifts[0].counter.call("pos_list_lost_counters");
  await waitFor("the sale in the log", async () => (await holding()).length > 0);

  // Cut off from the shop, the seller gets the cloud's booking but cannot tell the leader of it. It then holds
  // the sale as confirmed to the leader, as it does once a copy sent late brings a forgotten sale back.
  network.cutOff(shifts.indexOf(seller));
  outage.clear();
  await waitFor("the booking", () =>
    seller.counter.value(`SELECT server_id FROM pos_activation_receipts WHERE request_id='${sale}'`),
  );
  seller.counter.query(`UPDATE pos_activation_receipts SET mesh_acked=1 WHERE request_id='${sale}'`);
  expect(await holding()).toMatchObject([{ nodeId: nodeOf(seller), openSales: 1 }]);

  network.reconnect(shifts.indexOf(seller));
  await waitFor("the acknowledgement", async () => (await holding()).length === 0);
  expect(Object.keys(salesOf(cloud.state))).toEqual([sale]);
});

/** A mesh of two on PCs 0 and 1, with PC 2 free for a newcomer and PC 3 the stranger's. */
async function startMeshOfTwoBesideAStranger() {
  const cloud = await startCloud();
  for (let extra = cloud.state.registers.length; extra < 3; extra++)
    addRegister(cloud.state, `Counter ${extra + 1}`);
  const network = new ShopNetwork(cloud);
  const pcs = await network.addPcs(4);
  const user = cloud.users.owner;
  const shifts = await startMesh(
    cloud,
    [pcs[0], pcs[1]].map((pc) => ({ ...pc, user })),
  );
  return { cloud, pcs, user, shifts };
}

test("a counter joins the mesh while the shop's network is full of made-up adverts of it", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const { cloud, pcs, user, shifts } = await startMeshOfTwoBesideAStranger();

  // Names that anyone can make up, and names of the mesh's own form, as one who listened to it can.
  const service = "_brimvale-mesh._tcp.local";
  await floodWithAdverts(pcs[3], service, { count: 1100 });
  await floodWithAdverts(pcs[3], service, { count: 1100, prefix: `${clusterOf(cloud).clusterId}-` });
  // Whole adverts that live for hours, with an address and a port, which claim a node but no cluster: more
  // records than the cache of mDNS holds.
  const whole = { count: 1100, properties: { cluster: "", node: "2" }, port: 4242 };
  for (let round = 0; round < 2; round++) await floodWithAdverts(pcs[3], service, whole);
  const newcomer = await addCounter(cloud, 2, { ...pcs[2], user });
  await waitForMesh([...shifts, newcomer].map(({ counter }) => counter));
  await newcomer.sell({ "MILK-1L": 1 });
});

// What anyone can read from a counter's advert, under names of the mesh's form, at the stranger's PC: the
// properties of one counter, or made-up counters of the mesh, each named as such a counter would be.
const COPIES: [string, (clusterId: string) => Flood][] = [
  [
    "one counter's properties",
    (clusterId) => ({
      count: 3000,
      prefix: `${clusterId}-9`,
      properties: { cluster: clusterId, node: "99" },
    }),
  ],
  [
    "made-up counters",
    (clusterId) => ({
      count: 3000,
      prefix: `${clusterId}-`,
      properties: { cluster: clusterId },
      numbered: true,
    }),
  ],
];

test.for(COPIES)(
  "adverts that copy the mesh's own (%s) keep no joining counter from selling through the leader, nor a restarted one",
  async ([, copy], { skip }) => {
    skip(!canMakeNamespaces, NEEDS_NAMESPACES);
    const { cloud, pcs, user, shifts } = await startMeshOfTwoBesideAStranger();

    const flood = { ...copy(clusterOf(cloud).clusterId), renewed: 3000 };
    const stopFlooding = await keepFlooding(pcs[3], "_brimvale-mesh._tcp.local", flood);
    const newcomer = await addCounter(cloud, 2, { ...pcs[2], user });
    await waitForMesh([...shifts, newcomer].map(({ counter }) => counter));
    await newcomer.sell({ "MILK-1L": 1 });
    for (const restarted of [newcomer, shifts[0]]) {
      await restarted.counter.restart();
      await restarted.sell({ "MILK-1L": 1 });
    }
    await stopFlooding();

    const offline = ({ counter }: Shift) => counter.value("SELECT count(*) FROM mesh_offline_sales");
    expect([...shifts, newcomer].map(offline)).toEqual([0, 0, 0]);
  },
);

const POST_FROM_ANOTHER_PC = `
  const [address, port, path, token, body] = process.argv.slice(1);
  const headers = { authorization: "Bearer " + token };
  const options = { method: "POST", agent: false, rejectUnauthorized: false, headers };
  require("node:https").request("https://" + address + ":" + port + path, options, (response) => {
    let text = "";
    response.on("data", (chunk) => { text += chunk; });
    response.on("end", () => console.log(JSON.stringify({ status: response.statusCode, body: JSON.parse(text) })));
  }).end(body);`;

test("a consensus message that claims another counter, or one that the mesh does not know, is refused", async ({
  skip,
}) => {
  skip(!canMakeNamespaces, NEEDS_NAMESPACES);
  const { cloud, network, shifts, nodeOf } = await startShopNetwork(3);
  const cluster = clusterOf(cloud);
  const [leader, , absent] = await leaderFirst(shifts, cluster);
  network.cutOff(shifts.indexOf(absent));
  const heard = () => leaderHeard([leader.counter], cluster, nodeOf(absent));
  await waitFor("the leader to miss the counter", async () => (await heard()) === false);

  // Answers to a heartbeat, sent by another PC that holds the mesh's credential: as the absent counter, and
  // as a counter that the mesh does not have.
  const [program, ...args] = (await network.addPc(3)).launcher ?? [];
  const address = `10.77.0.${shifts.indexOf(leader) + 1}`;
  const post = [
    ...args,
    process.execPath,
    "-e",
    POST_FROM_ANOTHER_PC,
    address,
    `${serverPort(leader.counter)}`,
  ];
  const sendAs = async (sender: number) => {
    const hex = [0x08, 0x09, 0x10, Number(nodeOf(leader)), 0x18, sender];
    const body = JSON.stringify({ message: Buffer.from(hex).toString("base64") });
    const { stdout } = await promisify(execFile)(program, [...post, "/raft", cluster.credential, body]);
    return JSON.parse(stdout);
  };
  expect(await sendAs(Number(nodeOf(absent)))).toEqual({
    status: 409,
    body: { error: "Wrong counter sender" },
  });
  expect(await heard()).toBe(false);
  // One that no advert made known is not taken on trust either.
  expect(await sendAs(77)).toEqual({ status: 409, body: { error: "Wrong counter sender" } });
  expect(await leaderHeard([leader.counter], cluster, "77")).toBe(false);

  // Saying that another counter waits for the leader's snapshot would take that counter's vote.
  const waitsAs = async (node: string) => {
    const body = JSON.stringify({ kind: "WaitsForSnapshot", nodeId: node });
    const { stdout } = await promisify(execFile)(program, [...post, "/submit", cluster.credential, body]);
    return JSON.parse(stdout).body;
  };
  expect(await waitsAs(nodeOf(absent))).toEqual({ error: "Wrong counter sender" });
  expect(await waitsAs("77")).toEqual({ error: "Wrong counter sender" });
});
