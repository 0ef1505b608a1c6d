/** A value that lives outside React, changes synchronously and tells its listeners. */
export interface Store<T> {
  get(): T;
  set(value: T): void;
  /** Merges fields into an object value. Nobody is told when no field changes. */
  update(change: Partial<T>): void;
  subscribe(listener: (value: T) => void): () => void;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<(value: T) => void>();

  function set(next: T) {
    value = next;
    for (const listener of [...listeners]) listener(value);
  }

  return {
    get: () => value,
    set,
    update(change) {
      const keys = Object.keys(change) as (keyof T)[];
      if (keys.some((key) => change[key] !== value[key])) set({ ...value, ...change });
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}
