import { type ChildProcessWithoutNullStreams, spawn } from "node:child_process";
import { createInterface } from "node:readline";
import type { Document, User } from "../../tools/cloud/state";
import { builtProgram, type CloudAddress, Home } from "./home";
import { waitFor } from "./wait";

export interface CounterOptions {
  /** Divides the background workers' waits. */
  speed?: number;
  /** Acknowledged sales that the shop's state keeps; the same for every counter of a shop. */
  keptSales?: number;
  env?: Record<string, string>;
  /** A command that the program is started through, such as `["ip", "netns", "exec", "shop"]`. */
  launcher?: string[];
}

interface PendingCall {
  resolve: (value: never) => void;
  reject: (error: Error) => void;
}

/** A headless counter in a fresh home folder: the real core, driven over its standard input and output. */
export class Counter {
  readonly home = new Home();
  /** The events sent to the page since the last start. */
  events: { event: string; payload: unknown }[] = [];
  /** What the program wrote to its standard error, over all its starts. */
  errorOutput = "";
  private running?: { child: ChildProcessWithoutNullStreams; exited: Promise<number | null> };
  private readonly pending = new Map<number, PendingCall>();
  private nextId = 1;

  /** A change of `cloud` or `options` takes effect at the next start. */
  constructor(
    public cloud: CloudAddress,
    public options: CounterOptions = {},
  ) {}

  get pid() {
    return this.running?.child.pid;
  }

  /** Starts the program and waits until it answers. */
  async start() {
    const { speed = 1, keptSales, env, launcher = [] } = this.options;
    const [program, ...args] = [
      ...launcher,
      builtProgram("brimvale-pos-headless"),
      "--speed",
      `${speed}`,
      ...(keptSales ? ["--kept-sales", `${keptSales}`] : []),
    ];
    const child = spawn(program, args, { env: { ...this.home.environment(this.cloud), ...env } });
    const note = (text: unknown) => {
      this.errorOutput += text;
    };
    child.on("error", note).stderr.on("data", note);
    child.stdin.on("error", () => {}); // A write to an ended program is reported by its "close".
    createInterface({ input: child.stdout }).on("line", (line) => {
      // What is left over at the end is a line that a kill cut short.
      if (!child.stdout.readableEnded) this.receive(JSON.parse(line));
    });
    const exited = new Promise<number | null>((resolve) => {
      child.on("close", (status, signal) => {
        this.running = undefined;
        this.failPendingCalls(`The counter ended (${signal ?? status}). ${this.errorOutput}`);
        resolve(status);
      });
    });
    this.events = [];
    this.running = { child, exited };
    await this.call("pos_debug_drain");
    return this;
  }

  signal(name: NodeJS.Signals) {
    this.running?.child.kill(name);
  }

  /** Ends the program as a power cut would. */
  async kill() {
    this.signal("SIGKILL");
    await this.running?.exited;
  }

  /** Ends the program by closing its input, and gives its exit status. */
  async stop() {
    this.running?.child.stdin.end();
    return this.running?.exited;
  }

  /** Kills the program, if it runs, and starts it again on the same data. */
  async restart() {
    await this.kill();
    return this.start();
  }

  async dispose() {
    await this.kill();
    this.home.remove();
  }

  /** Calls a command. A refusal rejects with an Error whose message is the command's error text. */
  // biome-ignore lint/suspicious/noExplicitAny: a scenario says what it expects of the value
  call<T = any>(command: string, args: Document = {}): Promise<T> {
    return new Promise((resolve, reject) => {
      if (!this.running) return reject(new Error(`The counter is not running. ${this.errorOutput}`));
      const id = this.nextId++;
      this.pending.set(id, { resolve, reject });
      this.running.child.stdin.write(`${JSON.stringify({ id, command, args })}\n`);
    });
  }

  /** Calls a command that must be refused, and gives the error text. */
  refusal(command: string, args: Document = {}): Promise<string> {
    return this.call(command, args).then(
      (value) => Promise.reject(new Error(`${command} succeeded with ${JSON.stringify(value)}`)),
      (error: Error) => error.message,
    );
  }

  signIn({ email, password }: Pick<User, "email" | "password">, rememberDevice = false) {
    return this.call("pos_login", { input: { identifier: email, password, rememberDevice } });
  }

  /** The payload of the first such event since the last start. */
  async waitForEvent(name: string) {
    return (await waitFor(`the event ${name}`, () => this.events.find(({ event }) => event === name)))
      .payload;
  }

  query(sql: string) {
    return this.home.query(sql);
  }

  value(sql: string) {
    return this.home.value(sql);
  }

  private receive(message: Document) {
    if ("event" in message) return void this.events.push({ event: message.event, payload: message.payload });
    const call = this.pending.get(message.id);
    this.pending.delete(message.id);
    if ("error" in message) call?.reject(new Error(message.error));
    else call?.resolve(message.value as never);
  }

  private failPendingCalls(reason: string) {
    for (const { reject } of this.pending.values()) reject(new Error(reason));
    this.pending.clear();
  }
}
