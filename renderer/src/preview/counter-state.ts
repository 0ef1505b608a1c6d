import { listOrEmpty, objectOrEmpty, parseJson } from "../bridge/values";
import { newCurrentSale } from "../state/runtime-document";
import type { CurrentSale, HeldSale, HeldSaleAction, StoredRuntimeState } from "../state/types";
import { SAMPLE_TRANSFERS } from "./samples";

const STORAGE_KEY = "brimvale.pos.runtimeState.v1";

export function readState(): StoredRuntimeState {
  const state: StoredRuntimeState = objectOrEmpty(parseJson(localStorage.getItem(STORAGE_KEY)));
  return listOrEmpty(state.inventoryTransfers).length > 0
    ? state
    : { ...state, inventoryTransfers: SAMPLE_TRANSFERS };
}

export function writeState(state: StoredRuntimeState): StoredRuntimeState {
  localStorage.setItem(STORAGE_KEY, JSON.stringify(state));
  return state;
}

export function auditCart({ next }: { next: CurrentSale }) {
  return writeState({ ...readState(), currentSale: next });
}

export function transitionHeldSale({
  action,
  id,
  payload,
}: {
  action: HeldSaleAction;
  id: string;
  payload: HeldSale;
}) {
  const state = readState();
  const held = state.heldSales ?? [];
  if (action === "HOLD")
    return writeState({ ...state, heldSales: [payload, ...held], currentSale: newCurrentSale() });

  const heldSales = held.filter((sale) => action !== "CLEAR" && sale.id !== id);
  if (action !== "RESUME") return writeState({ ...state, heldSales });

  if (state.currentSale?.items.length)
    throw new Error("Complete or hold the current sale before resuming another sale.");
  const resumed = held.find((sale) => sale.id === id);
  if (!resumed) throw new Error("Held sale is no longer available.");
  const currentSale = { ...resumed, attemptId: crypto.randomUUID(), recoveryPending: false };
  return writeState({ ...state, heldSales, currentSale });
}
