import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { expect, onTestFinished, test } from "vitest";
import { builtProgram, Home } from "../support/home";

const NO_CLOUD = { baseUrl: "https://127.0.0.1:1", caFile: "" };

function newHome() {
  const home = new Home();
  onTestFinished(() => home.remove());
  return home;
}

function runCounter(home: Home, input: Buffer | string) {
  return spawnSync(builtProgram("brimvale-pos-headless"), {
    input,
    env: home.environment(NO_CLOUD),
    encoding: "utf8",
  });
}

const line = (id: number, command: string, args: object = {}) => JSON.stringify({ id, command, args });

test("bad input gets an error or an answer, and the next command works", () => {
  const lines = [
    "not json",
    '{"id":1,"command":"\xff"}',
    "[".repeat(100_000),
    line(2, "pos_debug_configure", { enabled: false, padding: "x".repeat(14_000_000) }),
    line(3, "POS_EXIT"),
    line(4, "pos_debug_configure"),
    line(5, "pos_phase_one_status"),
    '{"id":6,"command":"pos_search_products","args":{"query":"milk \\ud83d"}}',
  ];
  const { status, stdout } = runCounter(newHome(), Buffer.from(lines.join("\n"), "latin1"));

  const replies = stdout
    .trim()
    .split("\n")
    .map((text) => JSON.parse(text));
  expect(replies.sort((a, b) => a.id - b.id)).toMatchObject([
    { id: null, error: expect.stringContaining("expected value") },
    { id: null, error: "recursion limit exceeded" },
    { id: 1, error: expect.stringContaining("expected value") },
    { id: 2, value: null },
    { id: 3, error: "Command POS_EXIT not found" },
    { id: 4, error: expect.stringContaining("missing required key enabled") },
    { id: 5, value: { mode: "phase-two-local-first" } },
    { id: 6, error: expect.stringMatching(/^lone leading surrogate in hex escape at line 1 column \d+$/) },
  ]);
  expect(status).toBe(0);
});

test("a damaged database ends the start, is named, and is left as it is", () => {
  const home = newHome();
  const damaged = "This was once a shop's books. ".repeat(500);
  mkdirSync(home.dataFolder, { recursive: true });
  writeFileSync(home.databaseFile, damaged);

  const { status, stdout, stderr } = runCounter(home, line(1, "pos_device_id"));

  expect({ status, stdout }).toEqual({ status: 1, stdout: "" });
  expect(stderr).toBe(`Brimvale POS cannot start: file is not a database (${home.databaseFile})\n`);
  expect(readFileSync(home.databaseFile, "utf8")).toBe(damaged);
});
