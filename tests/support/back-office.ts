// What a manager does in the real window's back office.
import type { Cloud, CloudOptions } from "../../tools/cloud/cloud";
import { startCloud, waitFor } from ".";
import { Cashier } from "./cashier";
import type { Till, TillOptions } from "./till";
import { openTill } from "./window";

const TAB = "[role=tab]";

export class BackOffice {
  constructor(
    readonly till: Till,
    readonly cloud: Cloud,
  ) {}

  /** Signs in and shows the back office. */
  async enter(user = this.cloud.users.owner) {
    const cashier = new Cashier(this.till, this.cloud);
    await cashier.signIn(user);
    await this.till.waitForText("Counter 1");
    await cashier.waitUntilSynced();
    await this.till.click("Inventory");
    await this.till.waitForText("Purchases");
  }

  async restart() {
    await this.till.restart();
    await this.enter();
  }

  tab(name: string) {
    return this.till.click(name, `[aria-label="Management modules"] ${TAB}`);
  }

  tabs(): Promise<string[]> {
    return this.till.run(
      `return [...document.querySelectorAll('[aria-label="Management modules"] ${TAB}')].map((tab) => tab.textContent)`,
    );
  }

  /** Types into a field with suggestions, and picks one. */
  async pick(label: string, text: string, option = text) {
    await this.till.fill(label, text);
    // The options move when the suggestions arrive.
    const settled =
      "return /^(?!Loading|Searching)/.test(document.querySelector('[role=listbox]').textContent)";
    await waitFor(`the suggestions for ${text}`, () => this.till.run(settled));
    await this.till.click(option, "[role=option]");
  }

  async fillIn(fields: Record<string, string>) {
    for (const [label, text] of Object.entries(fields)) await this.till.fill(label, text);
  }

  /** Narrows the inventory list to one product. */
  async findInInventory(name: string) {
    await this.tab("Inventory");
    await this.till.fill("Search", name);
    await this.till.waitForText("Showing 1-1 of 1 products");
  }

  stockOf(sku: string) {
    return this.cloud.state.stock[this.cloud.product(sku).id].quantity;
  }
}

/** A cloud and a window in which the owner has opened the back office. */
export async function openBackOffice(shop: CloudOptions = {}, options: TillOptions = {}) {
  const cloud = await startCloud(shop);
  const till = await openTill(cloud, options);
  const office = new BackOffice(till, cloud);
  await office.enter();
  return { cloud, till, office };
}
