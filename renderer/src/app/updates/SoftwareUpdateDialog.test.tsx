import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { currentSale, updateRuntime } from "../../state/runtime";
import { syncIndicator } from "../../state/sync-indicator";
import { installFakeShell } from "../../testing/fake-shell";
import { lineOf, product } from "../../testing/products";
import { SoftwareUpdateDialog } from "./SoftwareUpdateDialog";
import { followUpdates, updates } from "./update-manager";

const READY = { phase: "ready", version: "2.0.0", downloaded: 9, total: 9, message: "" };
const press = async (name: string) => fireEvent.click(await screen.findByRole("button", { name }));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

test("a staged update installs after two confirmations, and not during a sync or a sale", async () => {
  const shell = installFakeShell({ pos_update_status: () => READY });
  render(<SoftwareUpdateDialog />);
  await press("Install Now");

  syncIndicator.update({ syncing: true });
  await press("Install & Restart");
  await screen.findByText("Wait for sync to finish before installing.");

  syncIndicator.update({ syncing: false });
  updateRuntime({ currentSale: { ...currentSale(), items: [lineOf(product("tea", 1))] } });
  await press("Install & Restart");
  await screen.findByText("Complete or hold the current sale before updating.");
  expect(shell.argumentsOf("pos_install_update")).toEqual([]);

  updateRuntime({ currentSale: { ...currentSale(), items: [] } });
  await press("Install Now");
  await press("Install & Restart");
  await waitFor(() => expect(shell.argumentsOf("pos_install_update")).toEqual([{ approved: true }]));
});

test("a refusal shows until its cause is gone or the dialog is closed", async () => {
  installFakeShell({
    pos_update_status: () => READY,
    pos_install_update: () =>
      Promise.reject("A database/sync operation is active. Wait and try installing again."),
  });
  render(<SoftwareUpdateDialog />);
  const sync = "Wait for sync to finish before installing.";
  const refusedBy = async (refusal: string) => {
    await press("Install Now");
    await press("Install & Restart");
    if (refusal === sync) await press("Cancel"); // refused before anything was tried
    await screen.findByText(refusal);
  };
  const reopen = async () => {
    await press("Later");
    await press("Update 2.0.0 ready");
  };
  const gone = (refusal: string) => waitFor(() => expect(screen.queryByText(refusal)).toBeNull());

  syncIndicator.update({ syncing: true });
  await refusedBy(sync);
  syncIndicator.update({ syncing: false });
  await gone(sync);

  const sale = "Complete or hold the current sale before updating.";
  updateRuntime({ currentSale: { ...currentSale(), items: [lineOf(product("tea", 1))] } });
  await refusedBy(sale);
  await reopen();
  await gone(sale);
  await refusedBy(sale);
  updateRuntime({ currentSale: { ...currentSale(), items: [] } });
  await gone(sale);

  const busy = "A database/sync operation is active. Wait and try installing again.";
  await refusedBy(busy);
  await reopen();
  await gone(busy);
  expect(screen.getByRole("button", { name: "Install Now" })).toBeTruthy();
});

test("failed checks back off, and an update that the schedule finds opens no dialog", async () => {
  vi.useFakeTimers();
  const shell = installFakeShell({
    pos_update_status: () => ({ phase: "idle" }),
    pos_check_update: () => Promise.reject("down"),
  });
  const stop = followUpdates();
  for (const [earlier, seconds] of [30, 120, 240, 480].entries()) {
    await vi.advanceTimersByTimeAsync(seconds * 1000 - 1);
    expect(shell.argumentsOf("pos_check_update")).toHaveLength(earlier);
    await vi.advanceTimersByTimeAsync(1);
  }
  shell.answers.pos_check_update = () => READY;
  await vi.advanceTimersByTimeAsync(960_000);
  expect(updates.get()).toMatchObject({ status: READY, dialogOpen: false });
  stop();
});

test("an update that the core drops on refusal can be checked for again at once", async () => {
  const refusal = "Release changed; download and approve the new update";
  const shell = installFakeShell({
    pos_update_status: () => READY,
    pos_install_update: () => {
      shell.answers.pos_update_status = () => ({ ...READY, phase: "error", version: "", message: refusal });
      return Promise.reject(refusal);
    },
    pos_check_update: () => ({ ...READY, version: "2.0.1" }),
  });
  render(<SoftwareUpdateDialog />);
  await press("Install Now");
  await press("Install & Restart");
  await screen.findByText(refusal);
  await press("Recheck");
  await screen.findByText("Version 2.0.1 ready to install");
  expect(shell.argumentsOf("pos_check_update")).toHaveLength(1);
});

test("an installer that failed says so after the restart, also once the schedule finds the version again", async () => {
  const failure = "Update 2.0.0 was not installed: mkdir: cannot create directory: Permission denied";
  installFakeShell({
    pos_update_status: () => ({
      phase: "error",
      version: "2.0.0",
      downloaded: 0,
      total: 0,
      message: failure,
    }),
    pos_check_update: () => READY,
  });
  vi.useFakeTimers();
  render(<SoftwareUpdateDialog />);
  await vi.advanceTimersByTimeAsync(0);
  expect(screen.getByText(failure)).toBeTruthy();
  await vi.advanceTimersByTimeAsync(30_000);
  expect(screen.getByText("Version 2.0.0 ready to install")).toBeTruthy();
  expect(screen.getByText(failure)).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Later" }));
  fireEvent.click(screen.getByRole("button", { name: "Update 2.0.0 ready" }));
  expect(screen.getByText(failure)).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Install Now" }));
  expect(screen.queryByText(failure)).toBeNull();
});
