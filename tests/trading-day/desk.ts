// One counter as its page runs it: what is repeated after a pending text, and restored after a crash.
import { randomUUID } from "node:crypto";
import { setTimeout as delay } from "node:timers/promises";
import { isPendingSaleError } from "../../renderer/src/counter/payment/sale-errors";
import type { CompleteSaleInput } from "../../renderer/src/pricing";
import type { Cloud } from "../../tools/cloud/cloud";
import type { Counter } from "../support/counter";
import { openShift, type Shift } from "../support/shift";
import type { Dice } from "./dice";
import type { Ledger } from "./ledger";

const RETRY_PAUSE_MS = 200;
const FROZEN_AFTER_MS = 120_000;

const SALE_REFUSALS = /^(INSUFFICIENT_COORDINATOR_STOCK|This cart belongs to another cashier)/;
/**
 * What a counter group's counter hears while its coordinator serves another sale or is away, before anything of
 * the sale is stored: the page shows it, and the cashier presses again.
 */
export const COORDINATOR_AWAY = /^Coordinator (is processing another operation|unavailable)/;
/**
 * A cart that came back with a copy put back may carry the number of a sale that the counter made since the copy;
 * a put-back found only once the others speak to the counter leaves that to the shop's log, which refuses the
 * number. The page then takes a new one, and the cashier presses Complete Sale again.
 */
const SALE_ID_TAKEN = /^SALE_ID_TAKEN\b/;
/**
 * A cart that the counter held when it started sells under its own number once the cloud has heard its
 * activity; where the cloud is slow to answer, the first Complete Sale is refused, and the page takes a new one.
 */
const SALE_ID_UNCONFIRMED = /^SALE_ID_UNCONFIRMED\b/;
const SIGNED_BY_A_COLLEAGUE = /^Verify the original signed sale/;
const SIGN_IN_FAILURES = /locked to a different saved cashier|^API error (401|503)|^Network error/;

/** Gives nothing when the work fails with one of the expected texts. Any other failure ends the day. */
export async function tolerating<T>(expected: RegExp, work: Promise<T>) {
  try {
    return await work;
  } catch (error) {
    if (!expected.test((error as Error).message)) throw error;
  }
}

interface DueStep {
  step: () => Promise<unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
  cancel: () => void;
}

export class Desk {
  readonly counter: Counter;
  /** Set from a power cut until the program is started again. */
  lostPower = false;
  /** The sale that is being charged. */
  unanswered?: CompleteSaleInput;
  quickestChargeMs = 100;
  private registerStep?: "closing" | "opening";
  private away?: Promise<unknown>;
  private pressesAgain?: { saleId: string; after: (saleId: string) => Promise<unknown> };
  private losesAnswer?: (saleId: string) => void;
  /** Chosen to be backed up and put back: until that is over, the counter only sells. */
  awaitsPutBack = false;
  /** Put back from a copy at least once today. */
  wasPutBack = false;
  private dueStep?: DueStep;
  private closed = false;

  constructor(
    public shift: Shift,
    readonly register: number,
    readonly cloud: Cloud,
    readonly ledger: Ledger,
    readonly dice: Dice,
  ) {
    this.counter = shift.counter;
  }

  cutPower() {
    this.lostPower = true;
    return this.counter.kill();
  }

  /** After the next power cut, the counter stays off until this settles. */
  stayAwayUntil(back: Promise<unknown>) {
    this.away = back;
  }

  /**
   * The next answer to a sale reaches the counter's core but not its page: the power goes first. After the
   * restart the page presses Complete Sale again, once `after` has settled. Whether that happened in the time
   * given.
   */
  async loseTheNextAnswer(withinMs: number, after: (saleId: string) => Promise<unknown>) {
    const lost = new Promise<boolean>((resolve) => {
      this.losesAnswer = (saleId) => {
        this.pressesAgain = { saleId, after };
        resolve(true);
      };
    });
    const happened = await Promise.race([lost, delay(withinMs, false)]);
    this.losesAnswer = undefined;
    return happened;
  }

  /**
   * The step takes the place of the counter's next piece of work, when no sale or register change is under way.
   * A power cut midway has it taken again once the counter is back; the counter starts again after a step that
   * cut its power. Once the day is over the step is refused.
   */
  betweenCustomers<T>(step: () => Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const cancel = () =>
        reject(new Error(`Counter ${this.register + 1} closed before a step between customers`));
      if (this.closed) return cancel();
      this.dueStep = { step, resolve: resolve as (value: unknown) => void, reject, cancel };
    });
  }

  /** The counter has done its last work of the day. */
  closeUp() {
    this.closed = true;
    this.dueStep?.cancel();
    this.dueStep = undefined;
  }

  /** Does the work. If the power fails meanwhile, starts again and finishes what was on the counter. */
  async attend(work: () => Promise<unknown>): Promise<unknown> {
    const due = this.dueStep;
    this.dueStep = undefined;
    // The work was chosen before the step, for a counter that had not been backed up yet.
    return due ? this.takeStep(due) : this.finish(work);
  }

  private async finish(work: () => Promise<unknown>) {
    for (let next = work; ; next = () => this.reopen()) {
      try {
        return await next();
      } catch (error) {
        if (!this.lostPower) throw new Error(`Counter ${this.register + 1} failed`, { cause: error });
      }
    }
  }

  private async takeStep(due: DueStep) {
    try {
      due.resolve(await due.step());
    } catch (error) {
      if (this.lostPower) this.dueStep ??= due;
      else due.reject(error);
    }
    if (this.lostPower) await this.finish(() => this.reopen());
  }

  /** Presses Complete Sale until the outcome is known. */
  async charge(input: CompleteSaleInput): Promise<void> {
    this.unanswered = input;
    for (const started = Date.now(); ; await delay(RETRY_PAUSE_MS)) {
      try {
        const result = await tolerating(SALE_REFUSALS, this.counter.call("pos_complete_sale", { input }));
        if (result && this.losesAnswer) return await this.waitForThePowerCut(input);
        if (result) this.quickestChargeMs = Math.min(this.quickestChargeMs, Date.now() - started);
        return await (result ? this.settleSold(input) : this.settleUnsold(input));
      } catch (error) {
        // That number's sale is the one that the counter made under it before its copy went back.
        if (this.wasPutBack && SALE_ID_TAKEN.test((error as Error).message))
          return this.chargeUnderANewNumber(input, "theirs taken since the copy put back");
        if (SALE_ID_UNCONFIRMED.test((error as Error).message))
          return this.chargeUnderANewNumber(input, "the cloud not yet sure of theirs");
        const away = COORDINATOR_AWAY.test((error as Error).message);
        if (!(away || isPendingSaleError(error)) || Date.now() - started > FROZEN_AFTER_MS) throw error;
        this.ledger.count(
          away ? "retries while the coordinator was busy or away" : "retries of a pending sale",
        );
      }
    }
  }

  private async chargeUnderANewNumber(input: CompleteSaleInput, why: string): Promise<void> {
    this.ledger.count(`sales pressed again under a new number, ${why}`);
    const requestId = randomUUID();
    const record = await this.shift.record();
    await this.shift.save({ ...record, currentSale: { ...record.currentSale, attemptId: requestId } });
    return this.charge({ ...input, requestId });
  }

  private async waitForThePowerCut(input: CompleteSaleInput) {
    this.losesAnswer?.(input.requestId as string);
    while (!this.lostPower) await delay(1);
    throw new Error("The power went before the page heard of the sale");
  }

  /** Somebody signs in. Without the cloud only the last cashier can, who then stays. */
  async changeCashier(user = this.dice.pick(this.cloud.state.users)) {
    await tolerating(SIGN_IN_FAILURES, this.counter.signIn(user, true));
    await this.enterCounter();
  }

  /** Counts the drawer, closes the register and opens it anew. */
  async turnRegisterOver() {
    if (this.registerStep !== "opening") {
      this.registerStep = "closing";
      await this.shift.close();
    }
    this.registerStep = "opening";
    this.shift = await openShift(this.counter, { register: this.register, waitForStock: false });
    this.registerStep = undefined;
  }

  private async reopen() {
    await this.counter.kill();
    await delay(this.dice.between(0, 1500));
    await this.away;
    this.away = undefined;
    this.lostPower = false;
    await this.counter.start();
    const { email: identifier } = await this.counter.call("pos_read_auth_session");
    await this.counter.call("pos_continue_saved_login", { identifier });
    await (this.dice.oneIn(3) ? this.changeCashier() : this.enterCounter());
    if (this.registerStep) await this.turnRegisterOver();
    if (this.unanswered) await this.resumeSale(this.unanswered);
  }

  private async enterCounter() {
    await this.shift.save(await this.shift.record());
    await this.counter.call("pos_activity_recover");
  }

  // A cart that is gone was sold. One that is back and not marked pending may be charged again or given up.
  private async resumeSale(input: CompleteSaleInput) {
    if (this.ledger.unsold.has(input.requestId as string)) return this.settleUnsold(input);
    const again = this.pressesAgain;
    if (again?.saleId === input.requestId) {
      this.pressesAgain = undefined;
      await again.after(again.saleId);
      const state = this.counter.value(`SELECT sync_state FROM sales WHERE id='${again.saleId}'`);
      this.ledger.count(`sales pressed again after the power came back, ${state ?? "not"} stored`);
      return this.charge(input);
    }
    const { currentSale } = await this.shift.record();
    const isBack = currentSale.attemptId === input.requestId;
    this.ledger.count(`sales cut short, found ${isBack ? "on the counter" : "sold"}`);
    if (!isBack) return this.settleSold(input);
    if (currentSale.items.length === 0) return this.settleUnsold(input);
    const givesUp = !currentSale.recoveryPending && this.dice.oneIn(2);
    const isCleared = givesUp && (await tolerating(SIGNED_BY_A_COLLEAGUE, this.shift.scan({})));
    return isCleared ? this.settleUnsold(input) : this.charge(input);
  }

  private async settleSold(input: CompleteSaleInput) {
    this.ledger.sales.set(input.requestId as string, input);
    this.unanswered = undefined;
    await this.shift.save(await this.shift.record());
  }

  private async settleUnsold(input: CompleteSaleInput) {
    this.ledger.unsold.add(input.requestId as string);
    const record = await this.shift.record();
    await this.shift.save({ ...record, currentSale: { ...record.currentSale, attemptId: randomUUID() } });
    this.unanswered = undefined;
    await this.shift.scan({});
  }
}
