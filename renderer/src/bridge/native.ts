import { debugRecord, isDebugEnabled } from "./debug-log";

export type CommandArguments = Record<string, unknown>;
type Invoke = (command: string, args?: CommandArguments) => Promise<unknown>;

declare global {
  interface Window {
    __BRIMVALE_SHELL__?: {
      invoke: Invoke;
      listen(event: string, handler: (payload: unknown) => void): () => void;
    };
    __BRIMVALE_FISCAL_SETTINGS__?: { enabled: boolean; environment?: string | null };
  }
}

/** Commands whose whole result is a secret, which no key name would give away. */
const SECRET_RESULTS = new Set(["pos_read_remembered_password"]);

let invokeWithoutShell: Invoke = () => Promise.reject("Native runtime is not available in browser preview.");
let lastCommandNumber = 0;

/** False when the page runs in an ordinary browser. */
export function hasNativeShell(): boolean {
  return window.__BRIMVALE_SHELL__ !== undefined;
}

/** Names who answers the commands in an ordinary browser. */
export function answerWithoutShell(invoke: Invoke) {
  invokeWithoutShell = invoke;
}

/** Resolves with the command's result, or rejects with its plain error text. */
export function invokeNative<T>(command: string, args: CommandArguments = {}): Promise<T> {
  const shell = window.__BRIMVALE_SHELL__;
  return (shell ? shell.invoke(command, args) : invokeWithoutShell(command, args)) as Promise<T>;
}

/** `invokeNative`, recorded in the debug log while debug mode is on. */
export async function invokeLogged<T = void>(command: string, args: CommandArguments = {}): Promise<T> {
  if (!isDebugEnabled()) return invokeNative(command, args);

  const id = ++lastCommandNumber;
  const started = performance.now();
  const outcome = () => ({ id, command, durationMs: Math.round(performance.now() - started) });
  debugRecord("command.request", { id, command, args });
  try {
    const result = await invokeNative<T>(command, args);
    debugRecord("command.response", {
      ...outcome(),
      result: SECRET_RESULTS.has(command) ? "[REDACTED]" : result,
    });
    return result;
  } catch (error) {
    debugRecord("command.error", { ...outcome(), error });
    throw error;
  }
}

/** Returns the function that stops listening. */
export function listenNativeEvent<T>(event: string, handler: (payload: T) => void): () => void {
  return window.__BRIMVALE_SHELL__?.listen(event, (payload) => handler(payload as T)) ?? (() => {});
}

export function readAppVersion(): Promise<string> {
  return invokeNative("shell:version");
}

/** Makes the next print use 80 mm paper of this height. */
export async function preparePrint(heightMm: number): Promise<void> {
  if (hasNativeShell()) await invokeNative("shell:prepare_print", { heightMm });
}
