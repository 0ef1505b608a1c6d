import { type RefObject, useEffect, useEffectEvent } from "react";
import { createStore } from "../../bridge/store";
import { isOverlayOpen } from "../keys";

interface Taker {
  within: RefObject<HTMLElement | null>;
  take: (code: string) => void;
}

/** A scan that could not be taken, in a dialog or on a screen; each refusal is an object of its own. */
export interface ScanRefusal {
  dialog: Element | null;
}

export const scanRefusal = createStore<ScanRefusal | null>(null);

const takers = new Set<Taker>();
const screenTakers: ((code: string) => void)[] = [];

function topmostDialog(): Element | undefined {
  return [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].at(-1);
}

/**
 * Lets the dialog that holds `within` take a scanner's code while it is the topmost one. Any other
 * dialog refuses a scan, so that the code never lands in one of its fields.
 */
export function useScanTaker(within: RefObject<HTMLElement | null>, take: (code: string) => void) {
  const taken = useEffectEvent(take);
  useEffect(() => {
    const taker = { within, take: (code: string) => taken(code) };
    takers.add(taker);
    return () => void takers.delete(taker);
  }, [within]);
}

/** Lets the screen take a scanner's code while `active` and no dialog, menu or list is open. */
export function useScreenScanTaker(take: (code: string) => void, active = true) {
  const taken = useEffectEvent(take);
  useEffect(() => {
    if (!active) return;
    const taker = (code: string) => taken(code);
    screenTakers.push(taker);
    return () => void screenTakers.splice(screenTakers.indexOf(taker), 1);
  }, [active]);
}

/** Says that a scan was not added, above the dialog that has the keyboard or else on the screen. */
export function refuseScan() {
  scanRefusal.set({ dialog: topmostDialog() ?? null });
}

/** A scanner's code goes to the topmost dialog that takes scans, or to the screen, or nowhere. */
export function takeScan(code: string) {
  const top = topmostDialog();
  const dialogTaker = [...takers].find(({ within }) => within.current && top?.contains(within.current));
  const screenTaker = !top && !isOverlayOpen() ? screenTakers.at(-1) : undefined;
  const take = top ? dialogTaker?.take : screenTaker;
  if (take) take(code);
  else refuseScan();
}
