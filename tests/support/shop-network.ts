// A shop's network made of namespaces: each PC has its own, joined by a bridge that can leave one out. The
// cloud is relayed onto each PC's loopback, so it stays reachable whatever happens to the shop's network.
import { type ChildProcess, execFileSync, spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { onTestFinished } from "vitest";
import type { Cloud } from "../../tools/cloud/cloud";
import type { CounterOptions } from "./counter";

export const canMakeNamespaces =
  process.getuid?.() === 0 && spawnSync("unshare", ["--net", "true"]).status === 0;
export const NEEDS_NAMESPACES = "network namespaces need root";

const ip = (command: string) => execFileSync("ip", command.split(" "));

const RELAY = `
  const net = require("node:net");
  const [port, path] = process.argv.slice(1);
  const join = (near) => {
    const far = net.connect(path);
    for (const [from, to] of [[near, far], [far, near]]) from.on("error", () => to.destroy()).pipe(to);
  };
  net.createServer(join).listen(port, "127.0.0.1", () => console.log("ready"));
  process.stdin.on("end", process.exit).resume();`;

export class ShopNetwork {
  private readonly hub = `brimvale-${randomBytes(4).toString("hex")}`;
  private readonly cloudSocket = join(tmpdir(), `${this.hub}.sock`);
  private readonly cloudPort: string;
  private readonly relays = new Map<number, ChildProcess>();

  /** `onFinished` is told what to undo at the end; a benchmark gives its own. */
  constructor(
    cloud: Cloud,
    private readonly onFinished: (cleanUp: () => void) => void = onTestFinished,
  ) {
    this.cloudPort = new URL(cloud.origin).port;
    const server = createServer((near) => {
      const far = connect(Number(this.cloudPort), "127.0.0.1");
      near.on("error", () => far.destroy()).pipe(far);
      far.on("error", () => near.destroy()).pipe(near);
    }).listen(this.cloudSocket);
    this.onFinished(() => void server.close());
    this.addNamespace(this.hub);
    ip(`-n ${this.hub} link add shop up type bridge mcast_snooping 0`);
  }

  /** Plugs in PCs 0 to `count` - 1, and gives the options that start a counter on each. */
  addPcs(count: number): Promise<CounterOptions[]> {
    return Promise.all(Array.from({ length: count }, (_, pc) => this.addPc(pc)));
  }

  /** Plugs in PC number `pc`, and gives the options that start a counter on it. */
  async addPc(pc: number): Promise<CounterOptions> {
    const name = `${this.hub}-${pc}`;
    this.addNamespace(name);
    ip(`-n ${this.hub} link add pc${pc} up master shop type veth peer name eth0 netns ${name}`);
    ip(`-n ${name} address add 10.77.0.${pc + 1}/24 dev eth0`);
    ip(`-n ${name} link set eth0 up`);
    ip(`-n ${name} link set lo up`);
    const relay = spawn("ip", [
      "netns",
      "exec",
      name,
      process.execPath,
      "-e",
      RELAY,
      this.cloudPort,
      this.cloudSocket,
    ]);
    this.relays.set(pc, relay);
    this.onFinished(() => void relay.kill("SIGKILL"));
    await once(relay.stdout, "data");
    return { launcher: ["ip", "netns", "exec", name], env: { BRIMVALE_NETWORK: "" } };
  }

  /** Gives PC number `pc` `count` more addresses of the shop's network from 10.77.0.`first` on, as a stranger
   * with many PCs has, and gives them. */
  addAddresses(pc: number, first: number, count: number): string[] {
    const addresses = Array.from({ length: count }, (_, at) => `10.77.0.${first + at}`);
    for (const address of addresses) ip(`-n ${this.hub}-${pc} address add ${address}/24 dev eth0`);
    return addresses;
  }

  cutOff(pc: number) {
    ip(`-n ${this.hub} link set pc${pc} nomaster`);
  }

  reconnect(pc: number) {
    ip(`-n ${this.hub} link set pc${pc} master shop`);
  }

  /** The PC's requests to the cloud get no answer until `restoreInternet`. */
  /** The PC hears and sends no mDNS, as behind a switch that drops multicast, until `unmute`. */
  mute(pc: number) {
    ip(`-n ${this.hub}-${pc} link set eth0 multicast off`);
  }

  unmute(pc: number) {
    ip(`-n ${this.hub}-${pc} link set eth0 multicast on`);
  }

  stallInternet(pc: number) {
    this.relays.get(pc)?.kill("SIGSTOP");
  }

  restoreInternet(pc: number) {
    this.relays.get(pc)?.kill("SIGCONT");
  }

  private addNamespace(name: string) {
    ip(`netns add ${name}`);
    this.onFinished(() => void ip(`netns delete ${name}`));
  }
}
