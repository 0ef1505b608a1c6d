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

async function request(url: string, body?: object) {
  const response = await fetch(url, body && { method: "POST", body: JSON.stringify(body) });
  const { value } = await response.json();
  if (!response.ok) throw new Error(`${value.error}: ${value.message}`);
  return value;
}

/** A WebKitWebDriver process and the one program that it has started. */
export class WebDriver {
  private sessionUrl = "";

  private constructor(private readonly driver: ChildProcess) {}

  static async start(program: string, env: NodeJS.ProcessEnv) {
    const port = await freePort();
    const url = `http://127.0.0.1:${port}`;
    // In a process group of its own, so that the program and its web processes can be ended with it.
    // A till runs its window ahead of anything else: on a machine busy with many tests at once, keys
    // would otherwise wait in the window's own process, and a scanner's burst arrive in pieces.
    const self = new WebDriver(
      spawn("nice", ["-n", "-10", "WebKitWebDriver", `--port=${port}`], {
        env,
        detached: true,
        stdio: "ignore",
      }),
    );
    try {
      await waitFor("the driver", () => request(`${url}/status`));
      const alwaysMatch = { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } };
      const { sessionId } = await request(`${url}/session`, { capabilities: { alwaysMatch } });
      self.sessionUrl = `${url}/session/${sessionId}`;
      return self;
    } catch (error) {
      await self.kill();
      throw error;
    }
  }

  /** The process group of the driver, the program and its web processes. */
  get processGroup() {
    return this.driver.pid;
  }

  /** A command of the session: a GET without a body, else a POST. */
  send(path: string, body?: object) {
    return request(`${this.sessionUrl}${path}`, body);
  }

  async kill() {
    const { pid, exitCode, signalCode } = this.driver;
    if (pid === undefined || exitCode !== null || signalCode !== null) return;
    process.kill(-pid, "SIGKILL");
    await once(this.driver, "exit");
  }
}
