/** The window events by which the page's parts tell each other what happened, with their details. */
export interface PageEvents {
  "brimvale:catalog-updated": { databaseUpdated: boolean };
  "brimvale:management-cache-pending": undefined;
  "brimvale:screen-refresh": undefined;
  "brimvale:online-orders-changed": { newOrderCount?: number };
  "brimvale:purchase-return-pending": unknown;
  "brimvale:pos-profile-updated": string;
  "brimvale-lan-changed": undefined;
  "brimvale-check-updates": undefined;
}

export function raise<K extends keyof PageEvents>(name: K, detail?: PageEvents[K]) {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

/** Returns the function that stops listening. */
export function onPageEvent<K extends keyof PageEvents>(name: K, handler: (detail: PageEvents[K]) => void) {
  const listener = (event: Event) => handler((event as CustomEvent).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}

/** Listens to several of the browser's window events. Returns the function that stops listening. */
export function onWindowEvents(names: (keyof WindowEventMap)[], handler: () => void) {
  const listener = () => handler();
  for (const name of names) window.addEventListener(name, listener, { passive: true });
  return () => {
    for (const name of names) window.removeEventListener(name, listener);
  };
}
