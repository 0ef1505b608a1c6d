import { canonicalJson } from "../pricing";

// biome-ignore lint/suspicious/noExplicitAny: a test knows the arguments of the command that it answers
type Arguments = any;
type Answers = Record<string, (args: Arguments) => unknown>;

/** Values cross the bridge as JSON and come back with sorted keys. */
function acrossBridge(value: unknown) {
  return JSON.parse(canonicalJson(value ?? null));
}

/** Puts a shell in the window that answers from `answers` (null otherwise) and remembers every call. */
export function installFakeShell(answers: Answers = {}) {
  const calls: { command: string; args: Arguments }[] = [];
  window.__BRIMVALE_SHELL__ = {
    listen: () => () => {},
    async invoke(command, args) {
      calls.push({ command, args: acrossBridge(args) });
      await Promise.resolve();
      return acrossBridge(await answers[command]?.(acrossBridge(args)));
    },
  };
  const argumentsOf = (wanted: string) =>
    calls.filter(({ command }) => command === wanted).map(({ args }) => args);
  return { answers, argumentsOf };
}

/** The stored counter state with its revision guard. */
export function storedStateAnswers(stored: { document: Arguments }): Answers {
  const guard = (revision: number) => {
    if (revision !== (stored.document?.recoveryRevision ?? 0)) throw "Counter state changed.";
  };
  const advance = (revision: number, change: object) => {
    guard(revision);
    stored.document = { ...stored.document, ...change, recoveryRevision: revision + 1 };
    return stored.document;
  };
  return {
    pos_read_runtime_state: () => stored.document,
    pos_write_runtime_state: ({ input: { payload } }) => {
      guard(payload.recoveryRevision);
      stored.document = payload;
    },
    pos_audit_cart: ({ next, expectedRevision }) => advance(expectedRevision, { currentSale: next }),
    pos_transition_held_sale: ({ action, id, expectedRevision }) =>
      advance(expectedRevision, {
        heldSales: [],
        heldTransition: { action, id, fromRevision: expectedRevision },
      }),
  };
}
