// What a cashier does at the real window, by keyboard and scanner only.
import { setTimeout as delay } from "node:timers/promises";
import type { Cloud } from "../../tools/cloud/cloud";
import type { User } from "../../tools/cloud/state";
import type { Till } from "./till";
import { waitFor } from "./wait";

const RESYNC_PAUSE_MS = 500;

const FOCUSED_NAME = `
  const control = document.activeElement;
  return control === document.body ? "" : (control.ariaLabel ?? control.labels?.[0]?.textContent ?? control.textContent);`;

export class Cashier {
  constructor(
    readonly till: Till,
    private readonly cloud: Cloud,
  ) {}

  /** Signs in, opens the first register and waits until the shop's stock can be sold. */
  async startShift(user: User = this.cloud.users.cashier, openingCash = 5000) {
    await this.signIn(user);
    await this.till.waitForText("Counter 1");
    await this.waitForFocus("Opening cash");
    this.till.typeByHand(`${openingCash}\n`);
    await this.till.waitForText("Current Sale");
    await this.waitUntilSynced();
    await waitFor(
      "the shop's stock",
      async () => (await this.till.invoke("pos_lan_stock")).value?.length,
      60_000,
    );
    this.till.press("F5");
    await this.waitUntilSynced();
  }

  async signIn(user: User = this.cloud.users.cashier, { remember = false } = {}) {
    // The last operator's address may be filled in while this one is being typed.
    await waitFor("the address", async () => {
      await this.till.fill("Email or phone number", user.email);
      return (await this.till.run("return document.activeElement.value")) === user.email;
    });
    if (remember) await this.till.click("Remember this device");
    await this.till.fill("Password", user.password);
    this.till.press("Return");
    await this.till.waitForText("Sign out");
  }

  waitUntilSynced() {
    const idle = () => this.till.run("return !!document.querySelector('.sync-pill:enabled')");
    return waitFor("the end of the sync run", idle, 120_000);
  }

  /** Presses F5 after each sync run until the window shows the text. */
  syncUntil(text: string) {
    const shown = async () => {
      this.till.press("F5");
      await delay(RESYNC_PAUSE_MS);
      await this.waitUntilSynced();
      return (await this.till.text()).includes(text);
    };
    return waitFor(`a sync that shows ${text}`, shown, 90_000);
  }

  async waitForFocus(name: string) {
    await waitFor(
      `the focus on ${name}`,
      async () => (await this.till.run(FOCUSED_NAME)).includes(name),
      30_000,
    );
  }

  /** Presses Tab until the control with this name has the focus. */
  async tabTo(name: string) {
    await waitFor(
      `Tab to reach ${name}`,
      async () => {
        const focused = await this.till.run(FOCUSED_NAME);
        if (focused.trim().startsWith(name)) return true;
        await this.till.run(
          "window.tabbed = new Promise((done) => addEventListener('keyup', () => done(), { once: true }))",
        );
        this.till.press("Tab");
        await this.till.run("return window.tabbed");
      },
      30_000,
    );
  }

  /** Scans each product through Find Item and gives its quantity. */
  async scan(quantities: Record<string, number>) {
    this.till.press("F2");
    for (const [sku, quantity] of Object.entries(quantities)) {
      await this.waitForFocus("barcode");
      this.till.type(`${this.cloud.product(sku).barcode}\n`);
      await this.till.waitForText("Line total");
      this.till.type(`${quantity}\n`);
    }
    await this.waitForFocus("barcode");
    await this.closeDialog();
  }

  async closeDialog() {
    this.till.press("Escape");
    await this.waitForNoDialog();
  }

  waitForNoDialog() {
    return waitFor("the dialog to close", () =>
      this.till.run("return !document.querySelector('.modal-backdrop')"),
    );
  }

  /** The cart as shown: quantities by name. */
  cart(): Promise<Record<string, number>> {
    return this.till.run(`
      const rows = [...document.querySelectorAll(".sale-table-row")];
      const name = (row) => row.querySelector("strong, .item-link").textContent;
      return Object.fromEntries(rows.map((row) => [name(row), Number(row.querySelector("input").value)]));`);
  }

  /** Waits until the cart on the screen is the one that has been logged and stored. */
  waitUntilCartSaved() {
    return waitFor(
      "the cart to be saved",
      async () => {
        const shown = await this.till.run(
          `return [...document.querySelectorAll(".sale-table-row input")].map((input) => input.value)`,
        );
        const { value } = await this.till.invoke("pos_read_runtime_state");
        return (
          String(value.currentSale.items.map((line: { quantity: number }) => line.quantity)) === String(shown)
        );
      },
      30_000,
    );
  }

  /** Enters the cash and completes the sale. The first F12 leads to the cash field. */
  async tender(cash: number) {
    await this.waitUntilCartSaved();
    this.till.press("F12");
    await this.waitForFocus("Cash Received");
    await this.till.waitForText(/received cash/i);
    this.till.typeByHand(String(cash));
    this.till.press("F12");
  }

  async payCash(cash: number) {
    await this.tender(cash);
    await this.till.waitForText("Sale Receipt");
  }

  /** The amount beside a label, such as "Grand Total". */
  async figure(label: string) {
    return (await this.till.text()).match(new RegExp(`${label}\\s+([-+]? ?Rs [\\d,.]+)`))?.[1];
  }
}
