import { useEffect, useEffectEvent, useRef, useState } from "react";
import { friendlyErrorText } from "../bridge/errors";
import { managementModules } from "../bridge/permissions";
import { readAuthSession } from "../commands/account";
import { refreshMerchantProfile } from "../commands/catalog";

export interface Remote<T> {
  /** The last answer; it stays while a newer one loads, and is gone after a failure. */
  value?: T;
  error?: unknown;
  loading: boolean;
  reload(): void;
  set(value: T): void;
}

/** Loads `delayMs` after the last change of `inputs`. Only the newest load counts. */
export function useRemote<T>(
  load: (signal: AbortSignal) => Promise<T>,
  inputs: unknown[] = [],
  delayMs = 0,
): Remote<T> {
  const [round, setRound] = useState(0);
  const [answer, setAnswer] = useState<{ key?: string; value?: T; error?: unknown }>({});
  const key = JSON.stringify([round, inputs]);
  const run = useEffectEvent(load);
  const delay = useEffectEvent(() => delayMs);

  useEffect(() => {
    const controller = new AbortController();
    const settle = (outcome: object) => controller.signal.aborted || setAnswer({ key, ...outcome });
    const timer = setTimeout(() => {
      run(controller.signal).then(
        (value) => settle({ value }),
        (error) => settle({ error: error || new Error() }),
      );
    }, delay());
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [key]);

  const loading = answer.key !== key;
  return {
    value: answer.value,
    error: loading ? undefined : answer.error,
    loading,
    reload: () => setRound((count) => count + 1),
    set: (value) => setAnswer((last) => ({ key: last.key, value })),
  };
}

export type Action = ReturnType<typeof useAction>;

/** Runs one piece of work at a time, and keeps its failure as a sentence. */
export function useAction(describe: (error: unknown) => string = friendlyErrorText) {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  async function run(work: () => unknown) {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError("");
    try {
      await work();
    } catch (failure) {
      setError(describe(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  }
  return { busy, error, setError, run };
}

/** A form's values. `bind(key)` gives the props that tie a control to one of them. */
export function useFields<T extends object>(initial: T | (() => T)) {
  const [values, setValues] = useState(initial);
  const change = (changes: Partial<T>) => setValues((last) => ({ ...last, ...changes }));
  return { values, setValues, change, bind: binder(values, change) };
}

export type Fields<T extends object> = ReturnType<typeof useFields<T>>;

export function binder<T>(values: T, change: (changes: Partial<T>) => void) {
  return <K extends keyof T>(key: K) => ({
    value: values[key],
    onValue: (value: T[K]) => change({ [key]: value } as unknown as Partial<T>),
  });
}

export async function readMerchantType(): Promise<string> {
  return (await readAuthSession())?.merchantType || ((await refreshMerchantProfile()) ?? "");
}

export async function mayManageProducts(): Promise<boolean> {
  return managementModules(await readAuthSession()).includes("products");
}

export function useMayManageProducts(): boolean {
  return useRemote(mayManageProducts).value ?? false;
}
