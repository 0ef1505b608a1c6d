import { type ChildProcess, execFile, execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Readable } from "node:stream";
import { promisify } from "node:util";
import { waitFor } from "./wait";

export interface ScreenSize {
  width: number;
  height: number;
}

/**
 * How the screen and the program that types on it run: ahead of everything else on the machine. A
 * scanner is hardware, which no busy program puts off, and a keyboard's key is stamped as it comes in.
 * This screen stamps a typed key only when it handles the typing program's request for it, and that
 * program waits for each answer, so either of them put off between a key's press and its release, or
 * before the next key, makes a scanner's key look held or paused as a hand holds or pauses one. At the
 * highest niceness, a loaded machine still put them off by up to 70 ms in mid-scan; under a real-time
 * policy, nothing that the busy programs run comes first. Where the policy is not allowed, the
 * highest niceness.
 */
const FIRST = firstOnTheMachine();

function firstOnTheMachine(): string[] {
  try {
    execFileSync("chrt", ["--fifo", "10", "true"], { stdio: "ignore" });
    return ["chrt", "--fifo", "10"];
  } catch {
    return ["nice", "-n", "-15"];
  }
}

/** Runs `command` ahead of everything else on the machine, as `spawn` and `execFile` take it. */
const first = (command: string, ...args: string[]): [string, string[]] => [
  FIRST[0] as string,
  [...FIRST.slice(1), command, ...args],
];

/** A virtual screen with a window manager, so that full screen and focus work as on a till. */
export class Display {
  private constructor(
    readonly name: string,
    private readonly processes: ChildProcess[],
  ) {}

  static async start({ width, height }: ScreenSize) {
    const options = [
      "-displayfd",
      "3",
      "-screen",
      "0",
      `${width}x${height}x24`,
      "-nolisten",
      "tcp",
      "-noreset",
    ];
    // A keyboard's key is stamped by the kernel when it is pressed; this screen stamps it when it reads
    // it. It goes first, so that a busy machine does not bunch a person's keys into a scanner's burst.
    const server = spawn(...first("Xvfb", ...options), {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    const [number] = await once(server.stdio[3] as Readable, "data");
    const name = `:${String(number).trim()}`;
    const manager = spawn("openbox", { env: { ...process.env, DISPLAY: name }, stdio: "ignore" });
    const display = new Display(name, [manager, server]);
    await waitFor("the window manager", () => display.xdotool("get_desktop"));
    return display;
  }

  /** Real key presses and window operations, which also reach the system's own dialogs. */
  xdotool(...args: string[]) {
    return execFileSync(...first("xdotool", ...args), {
      env: { ...process.env, DISPLAY: this.name },
      stdio: "pipe",
    })
      .toString()
      .trim();
  }

  /** Like `xdotool`, while this process goes on serving what the program asks of it. */
  async xdotoolInBackground(...args: string[]) {
    await promisify(execFile)(...first("xdotool", ...args), {
      env: { ...process.env, DISPLAY: this.name },
    });
  }

  /**
   * Runs xdotool commands one after another in a single process, so that the pauses between keys are
   * those that the commands give ("type --delay 4 123", "key Return", "sleep 0.05"), while this
   * process goes on serving what the program asks of it.
   */
  async xdotoolScript(commands: string[]) {
    const folder = mkdtempSync(join(tmpdir(), "keys-"));
    const script = join(folder, "keys.xdo");
    writeFileSync(script, `${commands.join("\n")}\n`);
    try {
      await promisify(execFile)(...first("xdotool", script), {
        env: { ...process.env, DISPLAY: this.name },
      });
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  }

  /** The native tooltips on the screen now: the toolkit's own windows, which no page script can see. */
  nativeTooltips() {
    const run = (tool: string, ...args: string[]) =>
      execFileSync(tool, [...args, "-display", this.name], { stdio: "pipe" }).toString();
    const windows = [...run("xwininfo", "-root", "-children").matchAll(/^\s+(0x[0-9a-f]+)/gm)].map(
      ([, id]) => id,
    );
    return windows.filter(
      (id) =>
        run("xwininfo", "-id", id).includes("IsViewable") &&
        run("xprop", "-id", id, "_NET_WM_WINDOW_TYPE").includes("_NET_WM_WINDOW_TYPE_TOOLTIP"),
    );
  }

  stop() {
    for (const child of this.processes) child.kill();
  }
}
