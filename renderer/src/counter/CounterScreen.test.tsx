import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, test, vi } from "vitest";
import { AppShell } from "../app/AppShell";
import { answerWithoutShell } from "../bridge/native";
import { answerCommand } from "../preview/commands";
import { asScanner, stampKeysAsPressed } from "../testing/key-stamps";

Element.prototype.scrollIntoView = () => {};
answerWithoutShell(async (command, args) => answerCommand(command, args));
stampKeysAsPressed();
afterEach(cleanup);

const shown = (text: string | RegExp) => screen.findByText(text, {}, { timeout: 20_000 });
const quantityOf = (name: string) =>
  within(screen.getByText(name).closest("tr") as HTMLElement).getByLabelText<HTMLInputElement>("Quantity");

/** Signs in to the preview and opens its register: a cashier who types, and a scanner that does not pause. */
async function openCounter() {
  vi.stubEnv("VITE_PREVIEW_IDENTIFIERS", "demo");
  vi.stubEnv("VITE_PREVIEW_PASSWORDS", "pass");
  const cashier = userEvent.setup();
  const scanning = userEvent.setup({ delay: null });
  const scanner = { keyboard: (keys: string) => asScanner(() => scanning.keyboard(keys)) };
  render(<AppShell />);
  await shown("POS Login");
  await cashier.keyboard("demo{Tab}pass{Enter}");
  await shown("Counter 1 - Preview");
  await cashier.keyboard("{Enter}");
  await shown("Current Sale");
  return { cashier, scanner };
}

test("a scan at the counter adds its product, and a quantity typed by hand still changes the line", {
  timeout: 60_000,
}, async () => {
  const { cashier, scanner } = await openCounter();
  await cashier.keyboard("{F2}MILK-1L{Enter}");
  await shown("Line total");
  await cashier.keyboard("{Enter}{Escape}");
  await waitFor(() => expect(document.activeElement).toBe(quantityOf("Fresh Milk 1L")));

  await scanner.keyboard("2000000000011{Enter}");
  expect(screen.getByRole("dialog", { name: /Find Item/ })).toBeTruthy();
  expect(screen.getByDisplayValue("2000000000011")).toBeTruthy();
  await shown("Line total");
  await cashier.keyboard("{Enter}{Escape}");
  await shown("Sandwich Bread");
  expect([quantityOf("Fresh Milk 1L").value, quantityOf("Sandwich Bread").value]).toEqual(["1", "1"]);

  await cashier.click(quantityOf("Fresh Milk 1L"));
  await cashier.keyboard("3{Tab}");
  await waitFor(() => expect(quantityOf("Fresh Milk 1L").value).toBe("3"));
  await shown("Rs 840");
});

test("a scan in the quantity popup adds the popup's product first, and a dialog's number field refuses one", {
  timeout: 60_000,
}, async () => {
  const { cashier, scanner } = await openCounter();
  const popup = () => screen.getByRole("dialog", { name: "Add to Sale" });

  await scanner.keyboard("2000000000012{Enter}");
  await waitFor(() => expect(popup().textContent).toMatch("Farm Eggs"));
  await scanner.keyboard("2000000000013{Enter}");
  await waitFor(() => expect(popup().textContent).toMatch("Basmati Rice"));
  await cashier.keyboard("{Enter}{Escape}");
  await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  expect([quantityOf("Farm Eggs (12)").value, quantityOf("Basmati Rice 1kg").value]).toEqual(["1", "1"]);

  await cashier.click(screen.getByRole("button", { name: "Add" }));
  const discount = await screen.findByLabelText<HTMLInputElement>("Discount amount");
  await waitFor(() => expect(document.activeElement).toBe(discount));
  await scanner.keyboard("2000000000014{Enter}");
  await shown("Scan not added. Close this dialog to scan.");
  expect(discount.value).toBe("0");
  expect(screen.getByRole("dialog", { name: "Add Discount" })).toBeTruthy();
});
