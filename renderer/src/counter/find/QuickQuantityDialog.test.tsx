import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, test, vi } from "vitest";
import type { CounterProduct } from "../../pricing";
import { QuickQuantityDialog } from "./QuickQuantityDialog";

const milk = { id: "milk", name: "Milk", sku: "M1", unitPrice: 120, stock: 5 } as CounterProduct;

afterEach(cleanup);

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
