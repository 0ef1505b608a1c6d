import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import type { HoldingCounter } from "../../commands/sync";
import { installFakeShell } from "../../testing/fake-shell";
import { LostCountersDialog } from "./LostCountersDialog";

afterEach(cleanup);

const HOUR_MS = 3_600_000;
const sale = {
  requestId: "r-1",
  receiptNo: "R-0042",
  soldAt: "2030-01-15 09:30:00",
  amount: 1250.5,
  conflict: null,
};
const away: HoldingCounter = {
  nodeId: "2",
  registerId: "register-2",
  isThisCounter: false,
  openSales: 4,
  heardAt: Date.UTC(2030, 0, 16, 8),
  silentMs: 5 * HOUR_MS,
  lost: false,
  sales: [],
};
const lost: HoldingCounter = {
  ...away,
  nodeId: "3",
  openSales: 2,
  silentMs: 30 * HOUR_MS,
  lost: true,
  sales: [sale, { ...sale, requestId: "r-2", receiptNo: "R-0043", amount: 100 }],
};

function open(settle: (args: { nodeId: string; reason: string }) => unknown) {
  const shell = installFakeShell({
    pos_list_lost_counters: () => [away, lost],
    pos_settle_lost_counter: settle,
  });
  const onDone = vi.fn();
  render(<LostCountersDialog onDone={onDone} onClose={() => {}} />);
  return { shell, onDone };
}

async function settleCounter3(reason: string) {
  fireEvent.click(await screen.findByRole("button", { name: "Settle 2 sale(s), Rs 1,350.50" }));
  const confirm = screen.getByRole<HTMLButtonElement>("button", { name: "Settle (not synced)" });
  fireEvent.change(screen.getByLabelText("Reason"), { target: { value: reason } });
  expect(confirm.disabled).toBe(true);
  fireEvent.click(screen.getByRole("checkbox"));
  expect(confirm.disabled).toBe(reason.trim().length < 5);
  fireEvent.click(confirm);
}

test("only a lost counter's sales are listed, and all of them are settled with a reason", async () => {
  const { shell, onDone } = open(() => 2);
  const waiting = await screen.findByRole("region", { name: "Counter 2" });
  expect(within(waiting).queryByRole("table")).toBeNull();
  expect(within(waiting).queryByRole("button")).toBeNull();
  expect(waiting.textContent).toContain("Silent for 5 h");
  const rows = within(screen.getByRole("table", { name: "Open sales of Counter 3" })).getAllByRole("row");
  expect(rows.map((row) => row.textContent)).toEqual([
    "ReceiptTimeAmount",
    expect.stringMatching(/^R-0042.*2030.*Rs 1,250.50$/),
    expect.stringMatching(/^R-0043.*Rs 100$/),
  ]);

  await settleCounter3("  Till stolen  ");
  await vi.waitFor(() => expect(onDone).toHaveBeenCalled());
  expect(shell.argumentsOf("pos_settle_lost_counter")).toEqual([
    { nodeId: "3", reason: "Till stolen", confirmed: true },
  ]);
  expect(onDone).toHaveBeenCalledWith("2 sale(s) of Counter 3 settled, NOT synced; stock refreshes resume.");
});

test("a refusal of the core is shown, and the form stays", async () => {
  const refusal =
    "That counter was heard from within the last day of watching, or sold since. Its sales cannot be settled yet.";
  const { onDone } = open(() => {
    throw refusal;
  });
  await settleCounter3("Counter sent away");
  expect(await screen.findByRole("alert")).toHaveProperty("textContent", refusal);
  expect(screen.getByRole<HTMLButtonElement>("button", { name: "Settle (not synced)" }).disabled).toBe(false);
  expect(onDone).not.toHaveBeenCalled();
});
