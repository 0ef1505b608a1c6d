import { act, cleanup, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, expect, test } from "vitest";
import { Dialog } from "../Dialog";
import { NumberInput, Select, TextArea } from "../inputs";
import { useShortcuts } from "../keys";
import { SCANNER_KEY_GAP_MS } from "./key-burst";
import { LETTER_SHORTCUT_WAIT_MS } from "./key-moments";
import { ScanRefusedNote } from "./ScanRefusedNote";
import { scanRefusal } from "./scan-takers";
import { useScannerGuard } from "./scanner-guard";

afterEach(() => {
  cleanup();
  scanRefusal.set(null);
});

function Fields() {
  useScannerGuard();
  const [quantity, setQuantity] = useState<number | "">(1);
  const [note, setNote] = useState("");
  const [unit, setUnit] = useState("piece");
  return (
    <Dialog title="Fields">
      <NumberInput aria-label="Quantity" value={quantity} onValue={setQuantity} />
      <TextArea aria-label="Note" value={note} onValue={setNote} />
      <Select aria-label="Unit" value={unit} options={["piece", "carton", "dozen"]} onValue={setUnit} />
      <ScanRefusedNote />
    </Dialog>
  );
}

/** A key pressed at `at`, however late the page handles it. */
function press(target: Element, key: string, at: number) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
  Object.defineProperty(event, "timeStamp", { value: at });
  act(() => void target.dispatchEvent(event));
}

/** Longer than the guard waits before it hands held keys to their field. */
const pageBusy = () => act(() => new Promise((done) => setTimeout(done, 2 * SCANNER_KEY_GAP_MS)));

/** `|` marks where the page was busy before it handled the next key. Keys are `gap` ms apart. */
async function typeInto(label: string, keys: string, gap: number) {
  const field = screen.getByLabelText(label);
  field.focus();
  let at = 1000;
  for (const key of keys.split("")) {
    if (key === "|") {
      await pageBusy();
      continue;
    }
    at += gap;
    press(field, key === "\n" ? "Enter" : key, at);
  }
  await pageBusy();
  return (field as HTMLInputElement).value;
}

const SCAN_REFUSED = "Scan not added. Close this dialog to scan.";

test.each([
  ["Quantity", "2000000000046\n", 3, "1", true],
  ["Quantity", "20|00|000000046\n", 3, "1", true],
  ["Quantity", "2|0|0|0|0|0|0|0|0|0|0|4|6|\n", 3, "1", true],
  ["Quantity", "12|\n", 150, "12", false],
  ["Note", "2000|0000|00046\n", 2, "", true],
  ["Note", "ok|\n", 150, "ok", false],
  ["Unit", "2000|000000046\n", 2, "piece", true],
  ["Unit", "d|", 150, "dozen", false],
])("keys into %s: %j %i ms apart leave %j", async (label, keys, gap, value, refused) => {
  render(<Fields />);
  expect(await typeInto(label, keys, gap)).toBe(value);
  expect(screen.queryByText(SCAN_REFUSED) !== null).toBe(refused);
});

/** Keys of every case, in the order they were pressed, as a page's clock would give them. */
let clock = 10_000;

function Receipt({ pressed }: { pressed: string[] }) {
  useScannerGuard();
  useShortcuts({ N: () => pressed.push("new sale"), P: () => pressed.push("print") });
  return <button type="button">Back</button>;
}

test.each([
  ["a scanned code with letters", "NP-1234\n", 3, []],
  ["a person's key", "P", 150, ["print"]],
])("shortcuts outside fields: %s acts %j", async (_, keys, gap, actions) => {
  const pressed: string[] = [];
  render(<Receipt pressed={pressed} />);
  const button = screen.getByRole("button");
  for (const key of keys.split("")) {
    clock += gap;
    press(button, key === "\n" ? "Enter" : key, clock);
  }
  await act(() => new Promise((done) => setTimeout(done, 3 * LETTER_SHORTCUT_WAIT_MS)));
  expect(pressed).toEqual(actions);
});
