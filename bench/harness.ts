// What a benchmark file needs. Each `*.bench.ts` file default-exports a function that takes a `Bench`.
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { Counter, type CounterOptions } from "../tests/support/counter";
import { builtProgram, type CloudAddress } from "../tests/support/home";
import { Cloud, type CloudOptions } from "../tools/cloud/cloud";

export interface Figure {
  name: string;
  value: number;
  unit: string;
  /** What the figure is held against, measured in the same run and unit. */
  reference: { name: string; value: number };
  /** The highest acceptable ratio of the figure to its reference. */
  limit?: number;
}

const digits = (value: number) => (value >= 1000 ? value.toFixed(0) : value.toPrecision(3));

export class Bench {
  missedLimits = 0;
  private readonly cleanUps: (() => unknown)[] = [];

  report({ name, value, unit, reference, limit }: Figure) {
    const ratio = value / reference.value;
    const within = limit === undefined || ratio <= limit;
    const verdict = limit === undefined ? "" : ` (limit ${limit}: ${within ? "met" : "MISSED"})`;
    if (!within) this.missedLimits++;
    console.log(`  ${name}: ${digits(value)} ${unit}`);
    console.log(
      `    ${reference.name}: ${digits(reference.value)} ${unit}; ratio ${digits(ratio)}${verdict}`,
    );
  }

  /** Prints figures that are read side by side rather than against one reference: a row each, numbers to the right. */
  table(title: string, columns: string[], rows: (string | number)[][]) {
    const cells = [
      columns,
      ...rows.map((row) => row.map((cell) => (typeof cell === "number" ? cell.toFixed(0) : cell))),
    ];
    const widths = columns.map((_, column) => Math.max(...cells.map((row) => row[column].length)));
    console.log(`  ${title}`);
    for (const row of cells) {
      const laid = row.map((cell, column) =>
        typeof rows[0][column] === "number" ? cell.padStart(widths[column]) : cell.padEnd(widths[column]),
      );
      console.log(`    ${laid.join("  ")}`);
    }
  }

  async startCloud(options: CloudOptions = {}) {
    const cloud = await Cloud.start(options);
    this.onFinished(() => cloud.stop());
    return cloud;
  }

  startCounter(cloud: CloudAddress, options: CounterOptions = {}) {
    const counter = new Counter(cloud, options);
    this.onFinished(() => counter.dispose());
    return counter.start();
  }

  onFinished(cleanUp: () => unknown) {
    this.cleanUps.unshift(cleanUp);
  }

  async finish() {
    for (const cleanUp of this.cleanUps.splice(0)) await cleanUp();
  }
}

export async function elapsedMs(work: () => unknown) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

export function percentile(values: number[], fraction: number) {
  return values.toSorted((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * fraction))];
}

export async function medianMs(runs: number, work: (run: number) => unknown) {
  const times = [];
  for (let run = 0; run < runs; run++) times.push(await elapsedMs(() => work(run)));
  return percentile(times, 0.5);
}

/** The most memory that the counter's process has held so far. */
export function peakMemoryMiB(counter: Counter) {
  return Number(readFileSync(`/proc/${counter.pid}/status`, "utf8").match(/VmHWM:\s+(\d+)/)?.[1]) / 1024;
}

/** Runs the program built from `bench/<name>.cpp`, which prints its figures as one JSON value. */
export async function runNative(name: string, ...args: string[]) {
  const { stdout } = await promisify(execFile)(builtProgram(`bench/${name}`), args);
  return JSON.parse(stdout);
}
