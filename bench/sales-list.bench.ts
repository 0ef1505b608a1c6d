// The sales list shows the newest 250 sales, however many the counter has stored.
import { type Bench, medianMs } from "./harness";
import { LINES_PER_SALE, storeSales } from "./stored-sales";

export default async function (bench: Bench) {
  const counter = await bench.startCounter(await bench.startCloud());
  const listMs = () => medianMs(21, () => counter.call("pos_list_local_sales"));
  storeSales(counter, 1, 250);
  const reference = { name: "with 250 sales", value: await listMs() };
  storeSales(counter, 251, 200_000 / LINES_PER_SALE);
  bench.report({
    name: "sales list with 200,000 lines",
    value: await listMs(),
    unit: "ms",
    reference,
    limit: 2,
  });
}
