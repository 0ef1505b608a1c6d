// What a stranger's made-up mDNS adverts cost a mesh of three on a shop's network: each counter's processor
// time, and how long a new counter takes from its start to its first sale through the leader, each beside a
// flood and beside none.
import { readFileSync } from "node:fs";
import { setTimeout as delay } from "node:timers/promises";
import type { Counter } from "../tests/support/counter";
import { keepFlooding } from "../tests/support/mdns-flood";
import { clusterOf, waitForMesh } from "../tests/support/peers";
import { ShopNetwork } from "../tests/support/shop-network";
import { addRegister } from "../tools/cloud/writes";
import type { Bench } from "./harness";
import { elapsedMs, percentile } from "./harness";
import { startShift } from "./selling";

const LIMIT = 1.3;
// Long enough for the mesh's own periodic work to weigh alike on both sides.
const WINDOW_MS = 20_000;
const ROUNDS = 4;
const JOINS = 3;
const TICKS_PER_SECOND = 100;

/** The processor time that the program has used, in seconds. */
function cpuSeconds(counter: Counter) {
  const fields = readFileSync(`/proc/${counter.pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
}

/** Each counter's share of a core over the window. */
async function cpuPercents(counters: Counter[]) {
  const before = counters.map(cpuSeconds);
  await delay(WINDOW_MS);
  return counters.map((counter, at) => ((cpuSeconds(counter) - before[at]) * 100_000) / WINDOW_MS);
}

export default async function (bench: Bench) {
  const cloud = await bench.startCloud();
  for (let extra = cloud.state.registers.length; extra < 3 + 2 * JOINS; extra++)
    addRegister(cloud.state, `Counter ${extra + 1}`);
  const network = new ShopNetwork(cloud, (cleanUp) => bench.onFinished(cleanUp));
  const pcs = await Promise.all(Array.from({ length: 4 + 2 * JOINS }, (_, pc) => network.addPc(pc)));
  const stranger = pcs[pcs.length - 1];
  const shifts = [];
  for (const register of [0, 1, 2]) shifts.push(await startShift(bench, cloud, register, pcs[register]));
  const counters = shifts.map(({ counter }) => counter);
  await waitForMesh(counters);

  let register = 3;
  const joinMs = () =>
    elapsedMs(async () => {
      const joiner = await startShift(bench, cloud, register, pcs[register]);
      register++;
      await waitForMesh([...counters, joiner.counter]);
      await joiner.sell({ "MILK-1L": 1 });
      if (joiner.counter.value("SELECT count(*) FROM mesh_offline_sales") !== 0)
        throw new Error("The new counter billed offline");
      await joiner.counter.kill();
    });
  // Whole adverts of the mesh's own form, as anyone who listened to it can make them, that live for hours:
  // each names a made-up counter of the shop's mesh, under the name that such a counter would announce.
  const { clusterId } = clusterOf(cloud);
  const properties = { cluster: clusterId };
  const flood = { count: 3000, renewed: 3000, prefix: `${clusterId}-`, properties, numbered: true };
  const flooding = () =>
    keepFlooding(stranger, "_brimvale-mesh._tcp.local", flood, (stop) => bench.onFinished(stop));

  // In turn, one side first and then the other, so that the mesh's own periodic work and a busy moment of
  // the PC weigh on both alike.
  const [quietCpu, floodedCpu] = [[] as number[][], [] as number[][]];
  const measureFlooded = async () => {
    const stop = await flooding();
    floodedCpu.push(await cpuPercents(counters));
    await stop();
  };
  for (let round = 0; round < ROUNDS; round++) {
    if (round % 2 === 1) await measureFlooded();
    quietCpu.push(await cpuPercents(counters));
    if (round % 2 === 0) await measureFlooded();
  }
  const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;
  const perCounter = (rounds: number[][]) => counters.map((_, at) => mean(rounds.map((round) => round[at])));
  const [quiet, flooded] = [perCounter(quietCpu), perCounter(floodedCpu)];
  // Before the joins, which may fail under the flood.
  bench.report({
    name: "a counter of a mesh of three beside made-up adverts",
    value: mean(flooded),
    unit: "% of a core",
    reference: { name: "beside none", value: mean(quiet) },
    limit: LIMIT,
  });
  bench.table(
    "each counter's % of a core",
    ["counter", "beside none", "beside made-up adverts", "ratio"],
    counters.map((_, at) => [
      `${at + 1}`,
      quiet[at].toFixed(2),
      flooded[at].toFixed(2),
      (flooded[at] / quiet[at]).toFixed(2),
    ]),
  );
  // Turn about too, since every counter that joined stays in the shop's roster.
  const [quietJoins, floodedJoins] = [[] as number[], [] as number[]];
  for (let round = 0; round < JOINS; round++) {
    quietJoins.push(await joinMs());
    const stop = await flooding();
    floodedJoins.push(await joinMs());
    await stop();
  }
  const [quietJoin, floodedJoin] = [quietJoins, floodedJoins].map((times) => percentile(times, 0.5));

  bench.report({
    name: "from a new counter's start to its first sale through the leader, beside made-up adverts",
    value: floodedJoin,
    unit: "ms",
    reference: { name: "beside none", value: quietJoin },
    limit: LIMIT,
  });
}
