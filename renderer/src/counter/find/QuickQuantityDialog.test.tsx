import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import type { CounterProduct } from "../../pricing";
import { QuickQuantityDialog } from "./QuickQuantityDialog";

const milk = { id: "milk", name: "Milk", sku: "M1", unitPrice: 120, stock: 5 } as CounterProduct;

afterEach(cleanup);

function open() {
  const onAdd = vi.fn();
  render(<QuickQuantityDialog product={milk} available={5} onAdd={onAdd} onClose={() => {}} />);
  return { onAdd, input: screen.getByLabelText<HTMLInputElement>("Quantity") };
}

test("only a whole count within the stock is taken", () => {
  const { onAdd, input } = open();
  for (const key of ["a", "-", ".", " "]) expect(fireEvent.keyDown(input, { key })).toBe(false);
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
