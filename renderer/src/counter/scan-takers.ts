import { type RefObject, useEffect, useEffectEvent } from "react";

interface Taker {
  within: RefObject<HTMLElement | null>;
  take: (code: string) => void;
}

const takers = new Set<Taker>();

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

/** Hands the code to the topmost dialog when it takes scans. Returns whether one took it. */
export function takeScan(code: string): boolean {
  const top = topmostDialog();
  const taker = [...takers].find(({ within }) => within.current && top?.contains(within.current));
  taker?.take(code);
  return taker !== undefined;
}
