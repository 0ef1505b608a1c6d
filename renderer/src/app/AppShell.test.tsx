import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, test, vi } from "vitest";
import { answerWithoutShell } from "../bridge/native";
import { answerCommand } from "../preview/commands";
import { AppShell } from "./AppShell";
import { installHiddenShortcuts } from "./hidden-shortcuts";

Element.prototype.scrollIntoView = () => {};
answerWithoutShell(async (command, args) => answerCommand(command, args));
afterEach(cleanup);

test("the factory reset shows only after the unlock", async () => {
  const remove = installHiddenShortcuts();
  render(<AppShell />);
  await screen.findByText("POS Login");
  const reveal = () =>
    fireEvent.keyDown(document.body, { code: "KeyA", ctrlKey: true, shiftKey: true, altKey: true });

  for (let presses = 0; presses < 7; presses++) {
    reveal();
    expect(screen.queryByText("Factory Reset")).toBeNull();
    fireEvent.keyDown(document.body, { key: "d" });
  }
  reveal();
  // The button listens from an effect, which may run only after the key.
  expect(await screen.findByText("Factory Reset")).not.toBeNull();
  remove();
});

test("the browser preview sells from its samples", { timeout: 60_000 }, async () => {
  vi.stubEnv("VITE_PREVIEW_IDENTIFIERS", "demo");
  vi.stubEnv("VITE_PREVIEW_PASSWORDS", "pass");
  const shown = (text: string | RegExp) => screen.findByText(text, {}, { timeout: 20_000 });
  // A person's pace: keys that come as quickly as a scanner's are taken for a scan, however busy the machine.
  const person = userEvent.setup({ delay: 60 });
  render(<AppShell />);
  await shown("POS Login");
  await person.keyboard("demo{Tab}pass{Enter}");
  await shown("Counter 1 - Preview");
  await person.keyboard("{Enter}");
  await shown("Current Sale");
  await person.keyboard("{F2}MILK-1L{Enter}");
  await shown("Line total");
  await person.keyboard("2{Enter}{Escape}");
  await person.click(screen.getByText("Rs 1,000"));
  await person.keyboard("{F12}");

  await shown("Sale SALE-000001 completed successfully");
  expect(answerCommand("pos_search_products", { query: "milk" })).toMatchObject([{ stock: 46 }]);
});
