import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { summarizeCartBasket } from "../pricing";
import { installFakeShell, storedStateAnswers } from "../testing/fake-shell";
import { lineOf, product } from "../testing/products";
import {
  auditCartChange,
  currentSale,
  flushRuntimeState,
  leaveCounter,
  restoreRuntimeState,
  transitionHeldSale,
  updateRuntime,
} from "./runtime";

let shell: ReturnType<typeof installFakeShell>;
const stored = { document: null as null | { currentSale: { items: unknown[] } } };

beforeEach(async () => {
  vi.useFakeTimers();
  stored.document = null;
  shell = installFakeShell(storedStateAnswers(stored));
  await restoreRuntimeState();
});
afterEach(() => vi.useRealTimers());

function sell(quantity: number) {
  const next = { ...currentSale(), items: [lineOf(product("milk", 10), quantity)] };
  return auditCartChange(next, summarizeCartBasket(next));
}

test("changes in quick succession are written once", async () => {
  for (const activeScreen of ["counter", "receipt", "sales-history"] as const) {
    updateRuntime({ activeScreen });
    await vi.advanceTimersByTimeAsync(800);
  }
  await vi.advanceTimersByTimeAsync(100);
  expect(shell.argumentsOf("pos_write_runtime_state")).toMatchObject([
    { input: { payload: { activeScreen: "sales-history" } } },
  ]);
});

test("edits, saves and held sales that overlap never send a stale revision or an unlogged cart", async () => {
  const work = [sell(1), flushRuntimeState(), sell(2), transitionHeldSale("DELETE", "HELD-1"), sell(3)];
  updateRuntime({ activeScreen: "counter" });
  expect(currentSale().items[0].quantity).toBe(3);
  await Promise.all(work);
  await flushRuntimeState();

  const before = shell
    .argumentsOf("pos_audit_cart")
    .map(({ previousBasket }) => previousBasket.lines[0]?.quantity);
  expect(before).toEqual([undefined, 1, 2]);
  expect(shell.argumentsOf("pos_write_runtime_state")[0].input.payload.currentSale.items).toEqual([]);
  expect(stored.document?.currentSale.items).toMatchObject([{ quantity: 3 }]);
});

test("a failed audit shows the last logged cart again and keeps the cashier from leaving", async () => {
  await sell(1);
  shell.answers.pos_audit_cart = () => Promise.reject("disk full");

  const outcomes = await Promise.allSettled([sell(2), sell(3)]);

  expect(outcomes.map(({ status }) => status)).toEqual(["rejected", "rejected"]);
  expect(currentSale().items[0].quantity).toBe(1);
  await expect(leaveCounter()).rejects.toThrow("needs recovery");
});

test("a transition whose reply was lost counts as made; one that was refused does not", async () => {
  const apply = shell.answers.pos_transition_held_sale;
  shell.answers.pos_transition_held_sale = (args) => apply(args) && Promise.reject("reply lost");
  await transitionHeldSale("DELETE", "HELD-1");
  await sell(1);

  shell.answers.pos_transition_held_sale = () => Promise.reject("refused");
  await expect(transitionHeldSale("DELETE", "HELD-1")).rejects.toBe("refused");
});

test("the cart takes on the session and attempt that the core moved it to, unless a later edit is on its way", async () => {
  const audit = shell.answers.pos_audit_cart;
  const moved = { activitySessionId: "session-of-its-own", attemptId: "attempt-of-its-own" };
  shell.answers.pos_audit_cart = (args) => audit({ ...args, next: { ...args.next, ...moved } });
  await sell(1);
  expect(currentSale()).toMatchObject(moved);

  shell.answers.pos_audit_cart = (args) => {
    shell.answers.pos_audit_cart = audit;
    return audit({ ...args, next: { ...args.next, attemptId: "another" } });
  };
  const first = sell(2);
  const later = { ...currentSale(), items: [lineOf(product("milk", 10), 3)], attemptId: "the page's own" };
  const second = auditCartChange(later, summarizeCartBasket(later));
  await Promise.all([first, second]);
  expect(currentSale().attemptId).toBe("the page's own");
});
