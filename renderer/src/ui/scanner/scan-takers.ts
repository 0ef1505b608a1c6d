import { type RefObject, useEffect, useEffectEvent } from "react";
import { createStore } from "../../bridge/store";
import { isOverlayOpen, topmostDialog } from "../overlays";

/**
 * Takes a scanner's code. A taker that needs time for it (a search, a dialog that opens) returns a
 * promise that settles once it is ready for the next code; until then the next one waits.
 */
export type TakeScan = (code: string) => unknown;

interface Taker {
  within: RefObject<HTMLElement | null>;
  take: TakeScan;
}

/** A scan that could not be taken, in a dialog or on a screen; each refusal is an object of its own. */
export interface ScanRefusal {
  dialog: Element | null;
}

export const scanRefusal = createStore<ScanRefusal | null>(null);

/** How many scans wait, in order, until the one before them has been dealt with. */
export const scansWaiting = createStore(0);

const takers = new Set<Taker>();
const screenTakers: TakeScan[] = [];
const waiting: string[] = [];
const holds = new Set<symbol>();
let busy = false;

/**
 * Lets the dialog that holds `within` take a scanner's code while it is the topmost one. Any other
 * dialog refuses a scan, so that the code never lands in one of its fields.
 */
export function useScanTaker(within: RefObject<HTMLElement | null>, take: TakeScan) {
  const taken = useEffectEvent(take);
  useEffect(() => {
    const taker = { within, take: (code: string) => taken(code) };
    takers.add(taker);
    return () => void takers.delete(taker);
  }, [within]);
}

/** Lets the screen take a scanner's code while `active` and no dialog, menu or list is open. */
export function useScreenScanTaker(take: TakeScan, active = true) {
  const taken = useEffectEvent(take);
  useEffect(() => {
    if (!active) return;
    const taker = (code: string) => taken(code);
    screenTakers.push(taker);
    return () => void screenTakers.splice(screenTakers.indexOf(taker), 1);
  }, [active]);
}

/** Keeps the scans that come meanwhile waiting while `holding`, such as a quantity that must be mended first. */
export function useScanHold(holding: boolean) {
  useEffect(() => {
    if (!holding) return;
    const hold = Symbol("scan hold");
    holds.add(hold);
    return () => {
      holds.delete(hold);
      queueMicrotask(takeWaitingScans);
    };
  }, [holding]);
}

/** Says that a scan was not added, above the dialog that has the keyboard or else on the screen. */
export function refuseScan() {
  scanRefusal.set({ dialog: topmostDialog() ?? null });
}

/** Whether a scan is still being dealt with, or more wait for their turn. */
export const areScansPending = () => busy || waiting.length > 0;

/** Whether a scan would be taken where the focus is now, rather than go into a field or nowhere. */
export function isScanTakenHere(): boolean {
  return takerNow() !== undefined;
}

function takerNow(): TakeScan | undefined {
  const top = topmostDialog();
  if (top) return [...takers].find(({ within }) => within.current && top.contains(within.current))?.take;
  return isOverlayOpen() ? undefined : screenTakers.at(-1);
}

/**
 * A scanner's code goes to the topmost dialog that takes scans, or to the screen, or nowhere. Codes
 * are taken one at a time, in the order they were scanned.
 */
export function takeScan(code: string) {
  waiting.push(code);
  takeWaitingScans();
}

function takeWaitingScans() {
  while (!busy && holds.size === 0 && waiting.length > 0) {
    const code = waiting.shift() as string;
    const take = takerNow();
    if (!take) {
      refuseScan();
      continue;
    }
    const taken = take(code);
    if (taken instanceof Promise) {
      busy = true;
      taken.finally(() => {
        busy = false;
        takeWaitingScans();
      });
    }
  }
  scansWaiting.set(waiting.length);
}
