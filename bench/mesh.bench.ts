// What replication adds to a sale, and how long the shop waits for a new leader.
import { clusterOf, leaderFirst, waitForMesh } from "../tests/support/peers";
import { type Bench, elapsedMs } from "./harness";
import { medianSalesMs, saleMs, startShift } from "./selling";

export default async function (bench: Bench) {
  const lone = await startShift(bench, await bench.startCloud());
  const cloud = await bench.startCloud();
  const shifts = [];
  for (const register of [0, 1, 2]) shifts.push(await startShift(bench, cloud, register));
  await waitForMesh([lone.counter]);
  await waitForMesh(shifts.map(({ counter }) => counter));
  const [leader, follower] = await leaderFirst(shifts, clusterOf(cloud));

  const [alone, value] = await medianSalesMs(lone, follower);
  const reference = { name: "at a lone counter", value: alone };
  bench.report({
    name: "five-line sale at a follower of three counters",
    value,
    unit: "ms",
    reference,
    limit: 3,
  });

  await leader.counter.kill();
  bench.report({
    name: "from the leader's death to the next confirmed sale",
    value: await elapsedMs(() => saleMs(follower)),
    unit: "ms",
    reference: { name: "guide", value: 5000 },
  });
}
