import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import type { Readable } from "node:stream";
import { waitFor } from "./wait";

export interface ScreenSize {
  width: number;
  height: number;
}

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
    const server = spawn("Xvfb", options, { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    const [number] = await once(server.stdio[3] as Readable, "data");
    const name = `:${String(number).trim()}`;
    const manager = spawn("openbox", { env: { ...process.env, DISPLAY: name }, stdio: "ignore" });
    const display = new Display(name, [manager, server]);
    await waitFor("the window manager", () => display.xdotool("get_desktop"));
    return display;
  }

  /** Real key presses and window operations, which also reach the system's own dialogs. */
  xdotool(...args: string[]) {
    return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: this.name }, stdio: "pipe" })
      .toString()
      .trim();
  }

  stop() {
    for (const child of this.processes) child.kill();
  }
}
