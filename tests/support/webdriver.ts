import { type ChildProcess, spawn } from "node:child_process";
import { once } from "node:events";
import { type AddressInfo, createServer } from "node:net";
import { waitFor } from "./wait";

async function freePort() {
  const server = createServer().listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address() as AddressInfo;
  await once(server.close(), "close");
  return port;
}

/** Longer than any command of the driver takes, the program's start included, on a busy machine. */
const ANSWER_MS = 60_000;

async function request(url: string, body?: object) {
  const signal = AbortSignal.timeout(ANSWER_MS);
  const response = await fetch(url, { signal, ...(body && { method: "POST", body: JSON.stringify(body) }) });
  const { value } = await response.json();
  if (!response.ok) throw new Error(`${value.error}: ${value.message}`);
  return value;
}

/** A WebKitWebDriver process and the one program that it has started. */
export class WebDriver {
  private sessionUrl = "";

  private constructor(
    private readonly driver: ChildProcess,
    private readonly url: string,
  ) {}

  /**
   * Starts the driver in a process group of its own, so that the program and its web processes can be ended
   * with it. A till runs its window ahead of anything else: on a machine busy with many tests at once, keys
   * would otherwise wait in the window's own process, and a scanner's burst arrive in pieces.
   */
  static async spawn(env: NodeJS.ProcessEnv) {
    const port = await freePort();
    const driver = spawn("nice", ["-n", "-10", "WebKitWebDriver", `--port=${port}`], {
      env,
      detached: true,
      stdio: "ignore",
    });
    return new WebDriver(driver, `http://127.0.0.1:${port}`);
  }

  /** Has the driver start the program, and opens the session in which it is driven. */
  async openSession(program: string) {
    await waitFor("the driver", () => request(`${this.url}/status`));
    const alwaysMatch = { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } };
    const { sessionId } = await request(`${this.url}/session`, { capabilities: { alwaysMatch } });
    this.sessionUrl = `${this.url}/session/${sessionId}`;
  }

  /** The process group of the driver, the program and its web processes. */
  get processGroup() {
    return this.driver.pid;
  }

  /** A command of the session: a GET without a body, else a POST. */
  send(path: string, body?: object) {
    return request(`${this.sessionUrl}${path}`, body);
  }

  /** Ends the driver's whole group, the program with it, whether or not the driver itself is still there. */
  async kill() {
    const { pid, exitCode, signalCode } = this.driver;
    if (pid === undefined) return;
    const exited = exitCode === null && signalCode === null ? once(this.driver, "exit") : undefined;
    try {
      process.kill(-pid, "SIGKILL");
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "ESRCH") throw error;
    }
    await exited;
  }
}
