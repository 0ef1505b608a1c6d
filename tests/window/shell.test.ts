import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test } from "vitest";
import { version } from "../../package.json";
import { startCloud, waitFor } from "../support";
import { builtProgram, removeLockFiles } from "../support/home";
import { openTill } from "../support/window";

test("the bridge answers, rejects with plain text, and outlives bad input", async () => {
  const till = await openTill(await startCloud());

  expect(await till.invoke("shell:version")).toEqual({ value: version });
  expect(await till.invoke("shell:set_size")).toEqual({ error: "shell:set_size not allowed" });
  expect(await till.invoke("pos_nothing")).toEqual({ error: "Command pos_nothing not found" });

  const replies = await till.run(`
    const large = JSON.stringify({ command: "pos_debug_configure", args: { enabled: false, pad: "x".repeat(14e6) } });
    const messages = ["not json", 7, "7", '"\\\\ud800"', "[".repeat(100000), large];
    return Promise.all(messages.map((message) => webkit.messageHandlers.brimvale.postMessage(message)));`);
  expect(replies.map((text: string) => Object.keys(JSON.parse(text))[0])).toEqual([
    ...Array(5).fill("error"),
    "value",
  ]);
  expect(await till.invoke("pos_phase_one_status")).toMatchObject({ value: { syncReady: true } });
});

test("no other origin loads, and a saved file replaces none", async () => {
  const cloud = await startCloud();
  const till = await openTill(cloud);

  await till.run(
    `window.stayed = true;
     document.body.append(Object.assign(document.createElement("iframe"), { src: "data:text/html,<script>parent.postMessage('loaded','*')</script>" }));
     addEventListener("message", () => { window.stayed = false; });
     location.href = arguments[0];`,
    cloud.baseUrl,
  );
  for (const [name, text] of [
    ["receipt.html", "first"],
    ["receipt (2).html", "second"],
  ]) {
    await till.run(
      `const href = URL.createObjectURL(new Blob([arguments[0]]));
       Object.assign(document.createElement("a"), { href, download: "receipt.html" }).click();`,
      text,
    );
    await waitFor(name, () => readFileSync(join(till.home.path, "Downloads", name), "utf8") === text);
  }
  expect(await till.run("return window.stayed")).toBe(true);
});

const isShown = (find: () => unknown) => {
  try {
    find();
    return true;
  } catch {
    return false;
  }
};

test("a second copy raises the first and ends, also with its lock files removed; after a kill a new copy starts", async () => {
  const till = await openTill(await startCloud());
  const { display } = till;
  const visibleWindow = () => display.xdotool("search", "--onlyvisible", "--name", "^Brimvale POS$");
  const window = await waitFor("the window", visibleWindow);
  // On a busy PC the window may still be showing itself (full screen, brought forward) when it is first
  // minimized: it is minimized until it stays so.
  await waitFor("the window minimized", () => {
    display.xdotool("windowminimize", "--sync", window);
    return !isShown(visibleWindow);
  });
  removeLockFiles(till.home.path);

  const second = spawnSync(builtProgram("brimvale-pos"), { env: till.environment, timeout: 30_000 });

  expect(second.status).toBe(0);
  expect(await waitFor("the window to return", visibleWindow)).toBe(window);
  await till.restart();
  expect(await till.invoke("shell:version")).toHaveProperty("value");
});
