import { errorText } from "../bridge/errors";
import { formatTimeLabel } from "../pricing";
import { currentSale, runtime, transitionHeldSale } from "../state/runtime";
import type { HeldSale } from "../state/types";
import { refuseWhileAuditing, refuseWhileCartLocked, refuseWhilePending, saleTotals } from "./sale";
import { attempt, closeDialog, counter, Hint, showNotice } from "./state";

function findHeld(id: string): HeldSale | undefined {
  return runtime.get().heldSales.find((held) => held.id === id);
}

/** One transition at a time; the cart can't be edited while it runs. */
async function runTransition(run: () => Promise<void>, failureText: (error: unknown) => string) {
  if (counter.get().heldTransitionBusy) return;
  counter.update({ heldTransitionBusy: true });
  await run().catch((error) => showNotice("danger", failureText(error)));
  counter.update({ heldTransitionBusy: false });
}

function checkCanHold() {
  refuseWhileAuditing();
  refuseWhileCartLocked();
  if (counter.get().lookupRunning)
    throw new Hint("Finishing item lookup. Please wait before holding this sale.");
  refuseWhilePending("Verify the pending sale before holding it.");
  if (currentSale().items.length === 0) throw new Hint("Add items before holding a sale.");
}

export async function holdCurrentSale(note: string) {
  if (!attempt(checkCanHold)) return;
  const sale = currentSale();
  const held: HeldSale = {
    ...sale,
    id: `HELD-${crypto.randomUUID()}`,
    token: `HLD-${String(runtime.get().heldSales.length + 1).padStart(3, "0")}`,
    note: note.trim() || `Held sale from ${formatTimeLabel()}`,
    createdAt: new Date().toISOString(),
    totals: saleTotals(sale),
  };
  await runTransition(
    async () => {
      await transitionHeldSale("HOLD", held.id, held).finally(closeDialog);
      showNotice("success", `${held.token} held locally.`);
    },
    () =>
      "Could not confirm the held sale. Your items are still shown here. Reopen POS to check the saved sale before retrying.",
  );
}

export async function resumeHeldSale(id: string) {
  const held = findHeld(id);
  if (!held || counter.get().lookupRunning) return;
  await runTransition(async () => {
    refuseWhilePending("Verify the pending sale before resuming another sale.");
    await transitionHeldSale("RESUME", id);
    showNotice("success", `${held.token} resumed.`);
    closeDialog();
  }, errorText);
}

export function deleteHeldSale(id: string) {
  const token = findHeld(id)?.token ?? "Held sale";
  return runTransition(
    async () => {
      await transitionHeldSale("DELETE", id);
      showNotice("info", `${token} removed.`);
    },
    () => "Could not remove the held sale. Please try again.",
  );
}

export async function clearHeldSales() {
  if (currentSale().recoveryPending) return;
  await runTransition(
    async () => {
      await transitionHeldSale("CLEAR", crypto.randomUUID());
      showNotice("info", "Held sales cleared locally.");
      closeDialog();
    },
    () => "Could not clear held sales. Reopen POS to verify before retrying.",
  );
}
