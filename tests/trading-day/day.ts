// A shop with three counters, from opening to closing time: a counter mesh, or a counter group around the first.
import { setTimeout as delay } from "node:timers/promises";
import { type Cloud, openShift, startCloud, startSignedInCounter } from "../support";
import { startGroup } from "../support/group";
import { waitForMesh } from "../support/peers";
import { canMakeNamespaces, ShopNetwork } from "../support/shop-network";
import { ACTIONS, ACTIONS_BEFORE_A_PUT_BACK } from "./actions";
import { Desk } from "./desk";
import { Dice } from "./dice";
import { LONG_FAULTS, mishaps, PAST_THE_MEMORY_SALES } from "./faults";
import { Ledger } from "./ledger";
import { scarceItemsFor, stockShelves } from "./shelves";

const REGISTERS = [0, 1, 2];
const WORKER_SPEED = 30;
const POLL_MS = 20;

export interface Plan {
  seed: string;
  sales: number;
  faults: number;
  /** Acknowledged sales that the shop's state keeps. */
  keptSales: number;
  /** A counter group's coordinator is the first counter. */
  mode: ShopMode;
}

export type ShopMode = "mesh" | "group";

export interface Shop {
  cloud: Cloud;
  /** Absent where namespaces cannot be made. */
  network?: ShopNetwork;
  desks: Desk[];
  ledger: Ledger;
  /** By product id. */
  openingStock: Map<string, number>;
  mode: ShopMode;
}

export async function openShop({ seed, sales, keptSales, mode }: Plan): Promise<Shop> {
  // A counter away past the memory has the others sell on past the plan.
  const cloud = await startCloud({
    generatedProducts: scarceItemsFor(sales + PAST_THE_MEMORY_SALES(keptSales)) + 1,
  });
  for (const user of cloud.state.users) user.permissions = ["pos", "inventory"];
  const openingStock = stockShelves(cloud);
  const network = canMakeNamespaces ? new ShopNetwork(cloud) : undefined;
  const ledger = new Ledger();
  const pcs = [];
  for (const register of REGISTERS)
    pcs.push({ speed: WORKER_SPEED, keptSales, ...(await network?.addPc(register)) });
  const shifts = mode === "group" ? await startGroup(cloud, REGISTERS.length - 1, WORKER_SPEED, pcs) : [];
  if (mode === "mesh") {
    for (const register of REGISTERS) {
      shifts.push(await openShift(await startSignedInCounter(cloud, pcs[register]), { register }));
    }
    await waitForMesh(shifts.map(({ counter }) => counter));
  }
  const desks = shifts.map(
    (shift, register) => new Desk(shift, register, cloud, ledger, new Dice(`${seed}/counter ${register}`)),
  );
  return { cloud, network, desks, ledger, openingStock, mode };
}

/** Sells until the plan's sales are made and its faults, spread evenly among them, are over. */
export async function trade({ desks, ledger, network }: Shop, plan: Plan) {
  let open = true;

  async function work(desk: Desk) {
    while (open) {
      const selling = ledger.sales.size < Math.max(plan.sales, ledger.salesAwaited);
      const actions = desk.awaitsPutBack ? ACTIONS_BEFORE_A_PUT_BACK : ACTIONS;
      if (selling) await desk.attend(() => desk.dice.pick(actions)(desk));
      else await desk.attend(() => delay(POLL_MS).then(() => desk.shift.record()));
    }
    await desk.attend(() => desk.shift.record());
    desk.closeUp();
  }

  async function salesReach(count: number) {
    while (open && ledger.sales.size < count) await delay(POLL_MS);
  }

  async function disturb() {
    const dice = new Dice(`${plan.seed}/faults`);
    const kinds = mishaps(dice, plan, network);
    const running = [];
    for (let number = 1; number <= plan.faults && open; number++) {
      await salesReach((number * plan.sales) / (plan.faults + 1));
      const [name, mishap] = kinds.next().value;
      // The group sells only through its coordinator, which the others cannot wait for as long as these last.
      const targets = plan.mode === "group" && LONG_FAULTS.includes(name) ? desks.slice(1) : desks;
      running.push(
        mishap({ desk: dice.pick(targets), desks, dice: new Dice(`${plan.seed}/fault ${number}`) }),
      );
      ledger.count(`fault: ${name}`);
    }
    await Promise.all([...running, salesReach(plan.sales)]);
  }

  const close = () => {
    open = false;
  };
  const outcomes = await Promise.allSettled([...desks.map(work), disturb()].map((job) => job.finally(close)));
  // A counter's failure first: a fault that waited for that counter fails after it.
  for (const outcome of outcomes) if (outcome.status === "rejected") throw outcome.reason;
}
