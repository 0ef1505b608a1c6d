import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, test, vi } from "vitest";
import type { CounterProduct } from "../../pricing";
import { scansWaiting, takeScan } from "../../ui";
import { closeDialog } from "../state";
import { QuickQuantityDialog } from "./QuickQuantityDialog";

const milk = { id: "milk", name: "Milk", sku: "M1", unitPrice: 120, stock: 5 } as CounterProduct;

afterEach(async () => {
  cleanup();
  // The Find Item that a scan asked for goes, and with it the scan's turn.
  await act(async () => closeDialog());
});

function open(available = 5) {
  const onAdd = vi.fn();
  render(<QuickQuantityDialog product={milk} available={available} onAdd={onAdd} onClose={() => {}} />);
  return { onAdd, input: screen.getByLabelText<HTMLInputElement>("Quantity") };
}

test("only a whole count within the stock is taken", () => {
  const { onAdd, input } = open();
  for (const key of ["a", "-", " "]) expect(fireEvent.keyDown(input, { key })).toBe(false);
  expect(fireEvent.keyDown(input, { key: "4" })).toBe(true);
  expect(fireEvent.keyDown(input, { key: "v", ctrlKey: true })).toBe(true);
  expect(screen.queryByText("Enter a whole quantity from 1 to 5.")).toBeNull();

  for (const value of ["0", "01", "6", "2.5"]) {
    fireEvent.change(input, { target: { value } });
    expect(input.value).toBe("1");
  }
  screen.getByText("Enter a whole quantity from 1 to 5.");

  fireEvent.change(input, { target: { value: "3" } });
  const add = screen.getByRole("button", { name: /^Add/ });
  fireEvent.click(add);
  fireEvent.click(add);
  expect(onAdd.mock.calls).toEqual([[3]]);
});

test("a decimal point is refused aloud, and the digits after it do not join the count", async () => {
  const user = userEvent.setup();
  const { onAdd, input } = open(50);
  await user.click(input);
  await user.keyboard("{Control>}a{/Control}1.5");
  expect(input.value).toBe("1");
  screen.getByText("Enter a whole quantity from 1 to 50.");
  await user.keyboard("{Enter}");
  expect(onAdd.mock.calls).toEqual([[1]]);
});

test.each([
  ["the quantity the scan came with", [], [[1]], 0],
  ["a quantity the cashier typed", ["4"], [], 1],
  ["a quantity cut by the stock", ["9", "9", "9"], [], 1],
])("the next scan adds %s only when the cashier did not type one", async (_, keys, added, waiting) => {
  const user = userEvent.setup();
  const { onAdd, input } = open(50);
  await user.click(input);
  for (const key of keys) await user.keyboard(key);
  act(() => takeScan("2000000000046"));
  expect([onAdd.mock.calls, scansWaiting.get()]).toEqual([added, waiting]);
});
