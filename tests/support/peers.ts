// Speaks to a counter's own HTTPS server, as another counter or an intruder on the shop's network would.
import { execFile, execFileSync } from "node:child_process";
import { once } from "node:events";
import { readdirSync } from "node:fs";
import type { IncomingMessage } from "node:http";
import { request } from "node:https";
import { join } from "node:path";
import { json } from "node:stream/consumers";
import { setTimeout as delay } from "node:timers/promises";
import { promisify } from "node:util";
import type { Cloud } from "../../tools/cloud/cloud";
import { type Cluster, meshOf } from "../../tools/cloud/features/counters";
import type { CloudState, Document } from "../../tools/cloud/state";
import type { Counter } from "./counter";
import { startSignedInCounter } from "./index";
import { openShift, type Shift } from "./shift";
import { waitFor } from "./wait";

/** The command before a program that runs on the counter's own network. */
const networkOf = (counter: Counter) => counter.options.launcher ?? [];

export function serverPort(counter: Counter) {
  const [program, ...args] = [...networkOf(counter), "ss", "-Hltnp"];
  const sockets = execFileSync(program, args).toString().split("\n");
  const port = sockets.find((line) => line.includes(`pid=${counter.pid},`))?.match(/:(\d+) /)?.[1];
  if (!port) throw new Error("The counter is not listening");
  return Number(port);
}

export interface PeerRequest {
  token?: string;
  /** A text is sent as it is. */
  body?: unknown;
  headers?: Record<string, string>;
}

/** Posts on a connection of its own, as a stranger's PC that is not yet served: a server lets such an address
 * open only a few at once and then a few a second, so a connection closed before its handshake is tried again. */
export async function postTo(
  port: number,
  path: string,
  { token = "", body = {}, headers }: PeerRequest = {},
): Promise<{ status: number | undefined; body: Document }> {
  const options = { method: "POST", agent: false, rejectUnauthorized: false };
  const outgoing = request(`https://127.0.0.1:${port}${path}`, {
    ...options,
    headers: { authorization: `Bearer ${token}`, ...headers },
  }).end(typeof body === "string" ? body : JSON.stringify(body));
  try {
    const [response] = (await once(outgoing, "response")) as [IncomingMessage];
    return { status: response.statusCode, body: (await json(response)) as Document };
  } catch (error) {
    // A server closes, before its handshake or its answer, the connections that an address it never served
    // opens beyond its allowance: a stranger's next try waits, as this one does.
    if (!/before secure TLS connection was established|ECONNRESET/.test(`${error}`)) throw error;
    await delay(100);
    return postTo(port, path, { token, body, headers });
  }
}

const POST_FROM_INSIDE = `
  const [port, path, token, body] = process.argv.slice(1);
  const options = { method: "POST", agent: false, rejectUnauthorized: false, headers: { authorization: "Bearer " + token } };
  require("node:https").request("https://127.0.0.1:" + port + path, options, (response) => {
    let text = "";
    response.on("data", (chunk) => { text += chunk; });
    response.on("end", () => console.log(JSON.stringify({ status: response.statusCode, body: JSON.parse(text) })));
  }).end(body);`;

/** Posts to the counter from its own network, also where that is a namespace of its own. */
export async function postToCounter(
  counter: Counter,
  path: string,
  { token = "", body = {} }: PeerRequest = {},
) {
  const port = serverPort(counter);
  if (networkOf(counter).length === 0) return postTo(port, path, { token, body });
  const text = typeof body === "string" ? body : JSON.stringify(body);
  const [program, ...args] = [...networkOf(counter), process.execPath, "-e", POST_FROM_INSIDE];
  const { stdout } = await promisify(execFile)(program, [...args, `${port}`, path, token, text], {
    maxBuffer: 1 << 30,
  });
  return JSON.parse(stdout) as { status: number; body: Document };
}

export const clusterOf = ({ state }: { state: CloudState }) => meshOf(state).cluster as Cluster;

export function submitTo(counter: Counter, cluster: Cluster, body: unknown) {
  return postToCounter(counter, "/submit", { token: cluster.credential, body });
}

/** Whether the leader heard the node lately, asked of whichever of these counters leads; undefined when none
 * of them does. */
export async function leaderHeard(counters: Counter[], cluster: Cluster, nodeId: string) {
  for (const counter of counters) {
    const body = { nodeId };
    const answer = await postToCounter(counter, "/heard", { token: cluster.credential, body });
    if (answer.status === 200) return answer.body.heard as boolean;
  }
}

/** The shifts in the order leader, followers. */
export function leaderFirst(shifts: Shift[], cluster: Cluster) {
  return waitFor("a leader", async () => {
    for (const shift of shifts) {
      const { status } = await submitTo(shift.counter, cluster, { read: true, stock: false });
      if (status === 200) return [shift, ...shifts.filter((other) => other !== shift)];
    }
  });
}

/** A headless counter, or one in its window. */
type Pc = Pick<Counter, "home">;

export function replicaFile({ home }: Pc) {
  const name = readdirSync(home.dataFolder).find((file) => /^counter-cluster-.*\.sqlite$/.test(file));
  return join(home.dataFolder, name ?? "no-replica/none");
}

export function replicaValue(counter: Pc, sql: string) {
  return Object.values(counter.home.query(sql, replicaFile(counter))[0] ?? {})[0];
}

export const COUNT_SEEDS = `SELECT count(*) FROM replica_entries WHERE instr(entry, CAST('"kind":"Seed"' AS BLOB))`;

const PROMOTIONS = "FROM replica_entries WHERE hex(entry) GLOB '0801*22060800100018??'";
const VOTERS = 3;

/** Waits until each counter's log holds the first stock, and the promotion of the first counter's two
 * companions to voter; the rest stay learners. */
export async function waitForMesh(counters: Pc[]) {
  const promoted = Math.min(counters.length, VOTERS) - 1;
  for (const counter of counters) {
    await waitFor("the voters", () => replicaValue(counter, `SELECT count(*) ${PROMOTIONS}`) === promoted);
    await waitFor("the first stock", () => replicaValue(counter, COUNT_SEEDS) > 0);
  }
}

/** The node ids that the counter's log promoted to voter. */
export function promotedNodes(counter: Pc) {
  const rows = counter.home.query(`SELECT substr(hex(entry),-2) AS node ${PROMOTIONS}`, replicaFile(counter));
  return rows.map(({ node }) => `${Number.parseInt(node as string, 16)}`);
}

export type PcOptions = NonNullable<Parameters<typeof startSignedInCounter>[1]>;

/** A counter with hurried workers, at which the register of that number is open. */
export async function addCounter(cloud: Cloud, register: number, options: PcOptions = {}) {
  return openShift(await startSignedInCounter(cloud, { speed: 20, ...options }), { register });
}

/** A counter for each options, in that order, once they form a mesh. */
export async function startMesh(cloud: Cloud, pcs: PcOptions[] = [{}, {}, {}]) {
  const shifts = [];
  for (const [register, options] of pcs.entries()) shifts.push(await addCounter(cloud, register, options));
  await waitForMesh(shifts.map(({ counter }) => counter));
  return shifts;
}

/** The units of a product that the counter may sell. */
export async function unitsOnSale(counter: Counter, { id }: { id: string }) {
  const rows: Document[] = await counter.call("pos_lan_stock");
  return rows.filter(({ productId }) => productId === id).reduce((sum, { quantity }) => sum + quantity, 0);
}
