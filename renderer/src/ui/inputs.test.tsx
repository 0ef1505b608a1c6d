import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { type ReactElement, useState } from "react";
import { afterEach, expect, test } from "vitest";
import { AmountInput as ManagedAmount } from "../management/common/controls";
import { AmountInput as CashAmount } from "../register/AmountInput";
import { NumberInput } from "./inputs";
import { QuantityStepper } from "./QuantityStepper";
import { extendsRefusedPoint, refusedPoint } from "./refused-point";

afterEach(cleanup);

/** Renders a field that holds its own value, and reports what its owner was last given. */
function owning<T>(start: T, field: (value: T, onValue: (value: T) => void) => ReactElement) {
  const held = { value: start };
  function Owner() {
    const [value, setValue] = useState(start);
    held.value = value;
    return field(value, setValue);
  }
  render(<Owner />);
  return held;
}

test("a refused key leaves the selection, so what follows still replaces it", async () => {
  const user = userEvent.setup();
  const cases: [string, () => { value: unknown }, unknown][] = [
    [
      "Rate",
      () =>
        owning<number | "">(448, (v, set) => (
          <NumberInput aria-label="Rate" decimals={4} value={v} onValue={set} />
        )),
      50,
    ],
    [
      "Rate",
      () => owning("448", (v, set) => <ManagedAmount aria-label="Rate" value={v} onValue={set} />),
      "50",
    ],
    ["Rate", () => owning(448, (v, set) => <CashAmount aria-label="Rate" value={v} onValue={set} />), 50],
  ];
  for (const [label, mount, expected] of cases) {
    const held = mount();
    const field = screen.getByLabelText<HTMLInputElement>(label);
    await user.click(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 3]);
    await user.keyboard("-");
    expect([field.value, field.selectionStart, field.selectionEnd]).toEqual(["448", 0, 3]);
    await user.keyboard("50");
    expect(held.value).toBe(expected);
    cleanup();
  }
});

test("a whole quantity refuses a decimal point aloud, and the digits after it", async () => {
  const user = userEvent.setup();
  const held = owning(1, (v, set) => <QuantityStepper value={v} minimum={1} onValue={set} />);
  const field = screen.getByLabelText<HTMLInputElement>("Quantity");
  await user.click(field);
  await user.keyboard("{Control>}a{/Control}1.5");
  expect(screen.getByRole("alert").textContent).toBe("Enter a whole quantity.");
  expect([field.value, held.value]).toEqual(["1", 1]);
  await user.tab();
  expect(held.value).toBe(1);
  expect(screen.queryByRole("alert")).toBeNull();

  await user.click(field);
  await user.keyboard("3.");
  await user.keyboard("{Backspace}7");
  expect(held.value).toBe(7);
  expect(screen.queryByRole("alert")).toBeNull();
});

test("only digits in the place of a refused point belong to it", () => {
  const cases: [string, string, string, boolean][] = [
    ["1", "1.", "15", true],
    ["12", "1.2", "152", true],
    ["12", "1.2", "125", false],
    ["1", "1.", "1", false],
    ["1", "2", "15", false],
  ];
  for (const [kept, refused, next, extends_] of cases) {
    expect(extendsRefusedPoint(refusedPoint(kept, refused), next), `${kept} ${refused} ${next}`).toBe(
      extends_,
    );
  }
});

test("money in a field shows its paisa as two digits once it is not being typed", async () => {
  const user = userEvent.setup();
  const cases: [string, () => { value: unknown }, string, string][] = [
    [
      "Cash Received",
      () =>
        owning<number | "">(12.5, (v, set) => (
          <NumberInput aria-label="Cash Received" money decimals={2} value={v} onValue={set} />
        )),
      "12.50",
      "1250",
    ],
    [
      "Counted cash",
      () => owning(21086.5, (v, set) => <CashAmount aria-label="Counted cash" value={v} onValue={set} />),
      "21,086.50",
      "1,250",
    ],
  ];
  for (const [label, mount, shown, whole] of cases) {
    const held = mount();
    const field = screen.getByLabelText<HTMLInputElement>(label);
    expect(field.value).toBe(shown);
    await user.click(field);
    await user.keyboard("1250.5");
    expect([field.value, held.value]).toEqual([`${whole}.5`, 1250.5]);
    await user.tab();
    expect(field.value).toBe(`${whole}.50`);
    await user.click(field);
    await user.keyboard("1250");
    await user.tab();
    expect(field.value).toBe(whole);
    cleanup();
  }
});

test("an amount takes no more digits than money holds, and shows only the digits typed", async () => {
  const user = userEvent.setup();
  const cases: [string, () => { value: unknown }, string][] = [
    [
      "Counted cash",
      () => owning(0, (v, set) => <CashAmount aria-label="Counted cash" value={v} onValue={set} />),
      "5,555,555,555",
    ],
    [
      "Cash Received",
      () =>
        owning<number | "">("", (v, set) => (
          <NumberInput aria-label="Cash Received" money decimals={2} value={v} onValue={set} />
        )),
      "5555555555",
    ],
    [
      "Unit cost",
      () => owning("", (v, set) => <ManagedAmount aria-label="Unit cost" value={v} onValue={set} />),
      "5555555555",
    ],
  ];
  for (const [label, mount, shown] of cases) {
    mount();
    const field = screen.getByLabelText<HTMLInputElement>(label);
    await user.click(field);
    await user.keyboard("5".repeat(38));
    expect(field.value, label).toBe(shown);
    await user.keyboard(".066");
    expect(field.value, label).toBe(`${shown}.06`);
    await user.tab();
    expect(field.value, label).toBe(`${shown}.06`);
    cleanup();
  }
});
