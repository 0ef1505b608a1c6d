import { useEffect, useEffectEvent, useState, useSyncExternalStore } from "react";
import { onPageEvent, type PageEvents } from "../bridge/events";
import type { Store } from "../bridge/store";

/** The store's value, or one field of it; renders again when that changes. */
export function useStore<T>(store: Store<T>): T;
export function useStore<T, K extends keyof T>(store: Store<T>, key: K): T[K];
export function useStore<T>(store: Store<T>, key?: keyof T) {
  return useSyncExternalStore(store.subscribe, () => (key === undefined ? store.get() : store.get()[key]));
}

export function usePageEvent<K extends keyof PageEvents>(name: K, handler: (detail: PageEvents[K]) => void) {
  const handle = useEffectEvent(handler);
  useEffect(() => onPageEvent(name, (detail) => handle(detail)), [name]);
}

/** Runs the handler when the operator asks for a refresh (F5). */
export function useScreenRefresh(handler: () => void) {
  usePageEvent("brimvale:screen-refresh", handler);
}

export interface Loaded<T> {
  value?: T;
  error?: unknown;
  loading: boolean;
}

/** Runs `load` when shown and whenever `key` changes. An answer to an older key is dropped. */
export function useLoaded<T>(load: () => Promise<T>, key: string | number = 0): Loaded<T> {
  const [answer, setAnswer] = useState<{ key: string | number; value?: T; error?: unknown }>();
  const run = useEffectEvent(load);
  useEffect(() => {
    let current = true;
    run().then(
      (value) => current && setAnswer({ key, value }),
      (error) => current && setAnswer({ key, error: error ?? "" }),
    );
    return () => {
      current = false;
    };
  }, [key]);
  return answer?.key === key
    ? { value: answer.value, error: answer.error, loading: false }
    : { loading: true };
}

export function useNow(intervalMs: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}
