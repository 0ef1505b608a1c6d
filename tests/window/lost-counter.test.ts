import { expect, test } from "vitest";
import { setStock } from "../../tools/cloud/writes";
import { startCloud, startSignedInCounter, waitFor } from "../support";
import { Cashier } from "../support/cashier";
import { clusterOf, leaderHeard, waitForMesh } from "../support/peers";
import { openShift } from "../support/shift";
import { openTill } from "../support/window";

test("the owner settles the sales of a lost counter from the debug panel, and the delivery reaches the till", async () => {
  const cloud = await startCloud();
  const till = await openTill(cloud);
  const owner = new Cashier(till, cloud);
  await owner.startShift(cloud.users.owner);
  const others = [];
  for (const register of [1, 2]) {
    others.push(await openShift(await startSignedInCounter(cloud, { speed: 20 }), { register }));
  }
  await waitForMesh([till, ...others.map(({ counter }) => counter)]);
  const lost = others[1];
  const milk = cloud.product("MILK-1L");
  cloud.fault("/pos/activation/recover", { status: 503, times: Infinity });
  await lost.sell({ "MILK-1L": 1 });
  await lost.counter.kill();
  setStock(cloud.state, milk.id, 500);

  const node = clusterOf(cloud).nodes.find(({ registerId }) => registerId === lost.session.registerId)?.id;
  // A day of watching, without waiting for one, once a watch has found it silent. A till that leads then has
  // not heard it for a watch's interval; a headless leader is asked.
  const age = `UPDATE mesh_peer_contacts SET silent_ms=86400000 WHERE node_id='${node}' AND silent_ms>0`;
  const alive = [others[0].counter];
  await waitFor(
    "a watch that has found it silent and seen its sale",
    async () => {
      till.home.query(age);
      const { value } = await till.invoke("pos_list_lost_counters");
      return value?.[0]?.lost && (await leaderHeard(alive, clusterOf(cloud), node as string)) !== true;
    },
    150_000,
  );

  await till.run("document.activeElement.blur()");
  till.typeByHand("ddddddd");
  till.press("ctrl+shift+alt+d");
  await till.click("Debug Off");
  await till.click("Lost Counters");
  await till.click("Settle 1 sale(s)");
  await till.fill("Reason", "The counter was stolen");
  await till.click("I understand");
  await till.click("Settle (not synced)");
  await till.waitForText(`1 sale(s) of Counter ${node} settled, NOT synced; stock refreshes resume.`);

  const unitsOnTill = async () => {
    const { value } = await till.invoke("pos_lan_stock");
    return value.find(({ productId }: { productId: string }) => productId === milk.id)?.quantity;
  };
  await waitFor("the delivery on the till", async () => (await unitsOnTill()) === 500, 120_000);
  expect(till.home.value("SELECT action FROM sync_conflict_audit")).toBe("SETTLE_LOST_COUNTER_SALE");
}, 300_000);
