// Fuzzes command arguments and cloud answers. Each scenario brings its counters into a real state and shows
// what real calls look like; once it has passed, its calls are made again, distorted, or against a cloud
// whose answers are. A counter may refuse anything, but it must answer, in its own words, and start again.
import { appendFileSync } from "node:fs";
import { afterEach, beforeEach, expect } from "vitest";
import { Cloud } from "../../tools/cloud/cloud";
import type { Document } from "../../tools/cloud/state";
import { Counter } from "../support/counter";
import { builtProgram } from "../support/home";
import { Dice } from "../trading-day/dice";
import { mutate, withExactNumbers } from "./mutate";

const SEED = process.env.FUZZ_SEED ?? String(Date.now());
const CALLS = Number(process.env.FUZZ_CALLS ?? 200);
const NOT_REPEATED = /^pos_(exit|factory_reset|logout|debug_drain)$/;
const LIBRARY_TEXT = /bad[ _](optional|variant|alloc|function)|std::|basic_string|vector::|map::at/;

type Calls = Map<string, Document[]>;
const callsTo = new Map<Counter, Calls>();

const { call } = Counter.prototype;
Counter.prototype.call = function <T>(this: Counter, command: string, args: Document = {}) {
  const calls: Calls = callsTo.get(this) ?? new Map();
  if (!NOT_REPEATED.test(command)) calls.set(command, [...(calls.get(command) ?? []).slice(-20), args]);
  callsTo.set(this, calls);
  return call.call(this, command, args) as Promise<T>;
};

const { stringify } = JSON;
JSON.stringify = (...args: [unknown]) => {
  const text = stringify(...args);
  return text && withExactNumbers(text);
};

async function repeat(counter: Counter, calls: Calls, dice: Dice, distort: (args: Document) => unknown) {
  for (let count = 0; count < CALLS; count++) {
    const [command, samples] = dice.pick([...calls]);
    const args = distort(dice.pick(samples)) as Document;
    const refusal = await call.call(counter, command, args).then(
      () => "",
      (error: Error) => error.message,
    );
    const context = `FUZZ_SEED=${SEED} ${command} ${JSON.stringify(args)}`;
    expect(counter.pid, `${context}\n${refusal}`).toBeDefined();
    expect(refusal, context).not.toMatch(LIBRARY_TEXT);
  }
}

async function fuzz(counter: Counter, cloud: Cloud, calls: Calls, dice: Dice) {
  cloud.clearFaults();
  cloud.goOnline();
  const when = () => dice.oneIn(2);
  const lies = cloud.fault("", { times: Infinity, when, rewrite: (reply) => mutate(reply, dice) });
  await repeat(counter, calls, dice, (args) => args);
  lies.clear();
  await repeat(counter, calls, dice, (args) => mutate(args, dice));
  await counter.restart();
  appendFileSync(builtProgram("fuzz/scenarios.log"), `${CALLS} ${lies.hits}\n`);
}

beforeEach(() => callsTo.clear());

afterEach(async ({ task }) => {
  const [counter, calls] = [...callsTo].find(([{ pid }, { size }]) => pid && size > 0) ?? [];
  if (task.result?.state === "fail" || !calls || !(counter?.cloud instanceof Cloud)) return;
  await fuzz(counter, counter.cloud, calls, new Dice(`${SEED}/${task.name}`));
}, 600_000);
