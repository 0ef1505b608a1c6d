// A sale id names one sale: another sale under an id that the shop already holds is never answered as that
// sale, sells under a new id, and holds up neither the counter's uploads nor the shop's stock refreshes; nor
// does one figure of the cloud's that no shop can hold.
import { cpSync, rmSync } from "node:fs";
import { expect, onTestFinished, test } from "vitest";
import { salesOf } from "../../tools/cloud/features/sales";
import { setStock } from "../../tools/cloud/writes";
import { startCloud, startShop, waitFor } from "../support";
import type { Counter } from "../support/counter";
import { startMesh, unitsOnSale } from "../support/peers";

const SALE_ID_TAKEN = /^SALE_ID_TAKEN: /;

async function syncStates(counter: Counter) {
  const sales: { saleId: string; syncState: string }[] = await counter.call("pos_list_local_sales");
  return Object.fromEntries(sales.map(({ saleId, syncState }) => [saleId, syncState]));
}

test("a counter put back from a backup sells under an id it sold under since: booked once under a number of its own, and the rest goes on", async () => {
  const { cloud, counter, shift } = await startShop();
  await shift.sell({ "MILK-1L": 1 });
  const backup = `${counter.home.path}-backup`;
  onTestFinished(() => rmSync(backup, { recursive: true, force: true }));
  await counter.stop();
  cpSync(counter.home.dataFolder, backup, { recursive: true });
  await counter.start();
  const milk = await shift.checkout({ "MILK-1L": 2 });
  await shift.complete(milk);
  await waitFor("the milk's upload", async () => (await syncStates(counter))[milk.requestId] === "SYNCED");

  await counter.kill();
  rmSync(counter.home.dataFolder, { recursive: true });
  cpSync(backup, counter.home.dataFolder, { recursive: true });
  await counter.start();
  await shift.complete(await shift.checkout({ "RICE-5KG": 1 }, { requestId: milk.requestId }));
  const later = await shift.sell({ "RICE-5KG": 1 });

  await waitFor("the later sale's upload", async () => (await syncStates(counter))[later] === "SYNCED");
  const stored = (sql: string) => counter.value(sql.replace("?", `'${milk.requestId}'`));
  await waitFor(
    "the reused id's own booking",
    () => stored("SELECT sync_state FROM sales WHERE id=?") === "SYNCED",
  );
  expect(salesOf(cloud.state)[milk.requestId].items.map(({ productId }) => productId)).toEqual([
    cloud.product("MILK-1L").id,
  ]);
  const rice = Object.values(salesOf(cloud.state)).find(
    ({ id }) => id === stored("SELECT server_id FROM sales WHERE id=?"),
  );
  expect(rice?.items.map(({ productId }) => productId)).toEqual([cloud.product("RICE-5KG").id]);
  expect(Object.keys(salesOf(cloud.state))).toHaveLength(4);
  setStock(cloud.state, cloud.product("MILK-1L").id, 150);
  await waitFor(
    "the cloud's new figure",
    async () => (await unitsOnSale(counter, cloud.product("MILK-1L"))) === 150,
  );
});

test("a counter's sale under an id that another counter sold under is refused, and sells under a new one", async () => {
  const cloud = await startCloud();
  const [first, second] = await startMesh(cloud, [{}, {}]);
  const milk = await first.checkout({ "MILK-1L": 2 });
  await first.complete(milk);
  const rice = await second.checkout({ "RICE-5KG": 1 }, { requestId: milk.requestId });

  await expect(second.complete(rice)).rejects.toThrow(SALE_ID_TAKEN);
  expect(await unitsOnSale(second.counter, cloud.product("RICE-5KG"))).toBe(120);
  const sold = await second.complete(await second.checkout({ "RICE-5KG": 1 }));
  expect(await unitsOnSale(first.counter, cloud.product("RICE-5KG"))).toBe(119);
  await waitFor("both uploads", () => Object.keys(salesOf(cloud.state)).length === 2);
  expect(Object.keys(salesOf(cloud.state)).sort()).toEqual([milk.requestId, sold.saleId].sort());
});

test("a cloud figure that no shop can hold leaves its product as it was, and the others are refreshed", async () => {
  const { cloud, counter } = await startShop();
  const [milk, rice] = [cloud.product("MILK-1L"), cloud.product("RICE-5KG")];
  const before = await unitsOnSale(counter, milk);
  setStock(cloud.state, milk.id, 8964000123456); // a barcode typed into the quantity
  setStock(cloud.state, rice.id, 77);
  await waitFor("the rice's new figure", async () => (await unitsOnSale(counter, rice)) === 77);
  expect(await unitsOnSale(counter, milk)).toBe(before);
});
