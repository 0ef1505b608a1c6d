import { act, cleanup, render, screen } from "@testing-library/react";
import { type ReactNode, useRef, useState } from "react";
import { afterEach, expect, test, vi } from "vitest";
import { TypedDateInput } from "../../management/common/TypedDateField";
import { Dialog } from "../Dialog";
import { Input, NumberInput, Select, TextArea } from "../inputs";
import { useShortcuts } from "../keys";
import { ScanRefusedNote } from "./ScanRefusedNote";
import { KEYS_AS_TYPED, TAKES_SCANS } from "./scan-fields";
import { scanRefusal, useScanTaker } from "./scan-takers";
import { useScannerGuard } from "./scanner-guard";
import { SCAN_PIECE_REACH_MS, SCANNER_KEY_GAP_MS, UNENDED_BURST_WAIT_MS } from "./scanner-timings";

afterEach(() => {
  cleanup();
  scanRefusal.set(null);
});

const taken: string[] = [];
const sent: string[] = [];

/** A dialog whose form records what its Enter sends. */
function Guarded({ children }: { children: ReactNode }) {
  useScannerGuard();
  return (
    <Dialog title="Fields" onSubmit={() => sent.push("sent")}>
      {children}
      <ScanRefusedNote />
    </Dialog>
  );
}

function Fields() {
  const [quantity, setQuantity] = useState<number | "">(1);
  const [note, setNote] = useState("");
  const [unit, setUnit] = useState("piece");
  const [invoice, setInvoice] = useState("");
  const [count, setCount] = useState("");
  const [barcode, setBarcode] = useState("2000000000039");
  const [search, setSearch] = useState("");
  return (
    <Guarded>
      <NumberInput aria-label="Quantity" value={quantity} onValue={setQuantity} />
      <TextArea aria-label="Note" value={note} onValue={setNote} />
      <Select aria-label="Unit" value={unit} options={["piece", "pack", "dozen"]} onValue={setUnit} />
      <Input aria-label="Invoice" maxLength={4} value={invoice} onValue={setInvoice} />
      <Input
        aria-label="Count"
        value={count}
        onValue={setCount}
        onKeyDown={(event) => /\D/.test(event.key) && event.key.length === 1 && event.preventDefault()}
      />
      <Input aria-label="Barcode" {...{ [TAKES_SCANS]: "code" }} value={barcode} onValue={setBarcode} />
      <Input aria-label="Receipt" {...{ [TAKES_SCANS]: "query" }} value={search} onValue={setSearch} />
    </Guarded>
  );
}

/**
 * A key pressed at `at`, however late the page handles it, with what the browser does unless told
 * not to: it types the character at the caret of the field that has the focus by then, within the
 * field's length, a list picks the option that the letter begins, and Enter sends the form.
 */
function press(
  pressedIn: HTMLElement,
  key: string,
  at: number,
  modifiers: KeyboardEventInit = {},
  { held = false } = {},
) {
  const event = new KeyboardEvent("keydown", {
    key,
    code: codeOf(key),
    bubbles: true,
    cancelable: true,
    ...modifiers,
  });
  Object.defineProperty(event, "timeStamp", { value: at });
  act(() => {
    typeKey(pressedIn, event, key, modifiers);
    if (!held) release(key, at);
  });
}

/** Lets a key go, as the browser tells the page wherever the focus is. */
function release(key: string, at: number) {
  const event = new KeyboardEvent("keyup", { key, code: codeOf(key), bubbles: true });
  Object.defineProperty(event, "timeStamp", { value: at });
  act(() => void (document.activeElement ?? document.body).dispatchEvent(event));
}

const codeOf = (key: string) =>
  /^\d$/.test(key) ? `Digit${key}` : key.length === 1 ? `Key${key.toUpperCase()}` : key;

function typeKey(pressedIn: HTMLElement, event: KeyboardEvent, key: string, modifiers: KeyboardEventInit) {
  if (!pressedIn.dispatchEvent(event) || modifiers.ctrlKey) return;
  const target = document.activeElement instanceof HTMLElement ? document.activeElement : pressedIn;
  if (key === "Enter") return target.closest("form")?.requestSubmit();
  if (key.length !== 1) return;
  if (target instanceof HTMLSelectElement) {
    const index = [...target.options].findIndex((option) => option.text.startsWith(key));
    target.selectedIndex = index;
    target.dispatchEvent(new Event("change", { bubbles: true }));
    return;
  }
  // A date box takes a digit into the part that has the caret: here, the year.
  if (target instanceof HTMLInputElement && target.type === "date") {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
    setter?.call(target, `${key.padStart(4, "0")}${target.value.slice(4)}`);
    target.dispatchEvent(new Event("input", { bubbles: true }));
    target.dispatchEvent(new Event("change", { bubbles: true }));
    return;
  }
  if (!(target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) return;
  const field = target;
  const edit = { inputType: "insertText", data: key, bubbles: true };
  if (!field.dispatchEvent(new InputEvent("beforeinput", { ...edit, cancelable: true }))) return;
  if (field.maxLength >= 0 && field.value.length >= field.maxLength) return;
  const start = field.selectionStart ?? 0;
  const end = field.selectionEnd ?? start;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value")?.set;
  setter?.call(field, field.value.slice(0, start) + key + field.value.slice(end));
  field.setSelectionRange(start + 1, start + 1);
  field.dispatchEvent(new InputEvent("input", edit));
}

const pause = (ms: number) => act(() => new Promise((done) => setTimeout(done, ms)));
/** Longer than the guard waits before it gives held keys to their field. */
const pageBusy = () => pause(2 * SCANNER_KEY_GAP_MS);
/** Longer than keys at a scanner's pace wait for a scan whose piece they may be. */
const keysSettle = () => pause(SCAN_PIECE_REACH_MS + 2 * SCANNER_KEY_GAP_MS);

/**
 * `|` marks where the page was busy before it handled the next key; `\n` is Enter, `\t` Tab and `^`
 * a group separator sent as Ctrl+]. Keys are `gap` ms apart.
 */
async function typeInto(label: string, keys: string, gap: number) {
  const field = screen.getByLabelText(label) as HTMLInputElement;
  field.focus();
  let at = performance.now();
  for (const key of keys) {
    if (key === "|") {
      await pageBusy();
      continue;
    }
    at += gap;
    if (key === "^") press(field, "]", at, { ctrlKey: true });
    else press(field, { "\n": "Enter", "\t": "Tab" }[key] ?? key, at);
  }
  await keysSettle();
  return field.value;
}

const SCAN_REFUSED = "Scan not added. Close this dialog to scan.";

test.each([
  ["Quantity", "2000000000046\n", 3, "1", true],
  ["Quantity", "20|00|000000046\n", 3, "1", true],
  ["Quantity", "2|0|0|0|0|0|0|0|0|0|0|4|6|\n", 3, "1", true],
  ["Quantity", "12|\n", 150, "12", false],
  ["Note", "2000|0000|00046\n", 2, "", true],
  ["Note", "4011\n", 4, "", true],
  ["Note", "40110\t", 4, "", true],
  ["Note", "2000000000046", 4, "", true],
  ["Note", "0109501101020917^10ABC\n", 3, "", true],
  ["Note", "ok|\n", 150, "ok", false],
  ["Unit", "2000|000000046\n", 2, "piece", true],
  ["Unit", "d|", 150, "dozen", false],
  ["Invoice", "INV/2231", 60, "INV/", false],
  ["Count", "1a2", 80, "12", false],
  ["Barcode", "2000000000046\n", 3, "2000000000046", false],
  ["Receipt", "R-000123\n", 3, "R-000123", false],
])("keys into %s: %j %i ms apart leave %j", async (label, keys, gap, value, refused) => {
  sent.length = 0;
  render(<Fields />);
  expect(await typeInto(label, keys, gap)).toBe(value);
  expect(screen.queryByText(SCAN_REFUSED) !== null).toBe(refused);
  // A scan's Enter sends nothing, except in a search box that looks the code up.
  const sends = keys.endsWith("\n") && (!refused || label === "Receipt") && label !== "Barcode";
  expect(sent).toEqual(sends ? ["sent"] : []);
});

/**
 * Presses each key at its moment (ms from the first) and lets it go `hold` ms later, in real time, so
 * that a quick typist's next key goes down while the last is still held.
 */
async function typeTimed(label: string, keys: string, moments: number[], hold: number | number[]) {
  const field = screen.getByLabelText(label) as HTMLInputElement;
  field.focus();
  const steps = [...keys].flatMap((key, index) => [
    { key: { "\n": "Enter" }[key] ?? key, at: moments[index], down: true },
    {
      key: { "\n": "Enter" }[key] ?? key,
      at: moments[index] + (typeof hold === "number" ? hold : hold[index]),
      down: false,
    },
  ]);
  steps.sort((one, other) => one.at - other.at);
  const start = performance.now();
  // Stamped with the moment each key was meant for, as the browser stamps a key that a busy page handles late.
  for (const { key, at, down } of steps) {
    await pause(Math.max(0, start + at - performance.now()));
    if (down) press(document.activeElement as HTMLElement, key, start + at, {}, { held: true });
    else release(key, start + at);
  }
  await keysSettle();
  return field.value;
}

const every = (gap: number, count: number, from = 0) =>
  Array.from({ length: count }, (_, i) => from + i * gap);

test.each([
  [
    "the first three rolled, then a key every 100 ms",
    "the cat sat\n",
    [0, 20, 40, ...every(100, 8, 100), 1000],
  ],
  [
    "a name typed with some pairs rolled",
    "Matches Box of 10",
    [0, 56, 102, 236, 262, 292, 344, 513, 697, 815, 908, 1065, 1237, 1263, 1362, 1545, 1671],
  ],
  ["a run of rolled keys 15 ms apart", "invoice 2231\n", [...every(15, 12), 400]],
])("a quick typist's rolled keys into a note: %s, all kept and Enter acting", async (_, text, moments) => {
  sent.length = 0;
  render(<Fields />);
  expect(await typeTimed("Note", text, moments, 80)).toBe(text.replace("\n", ""));
  expect(screen.queryByText(SCAN_REFUSED)).toBeNull();
  expect(sent).toEqual(text.endsWith("\n") ? ["sent"] : []);
});

test.each([
  ["a 000 key after a digit", "5000", [0, ...every(3, 3, 150)], 60, "5000"],
  ["a 00 key twice", "0000", [0, 2, 150, 152], 1, "0000"],
  ["a digit held while a 000 key sends its zeros", "2000", every(15, 4), 80, "2000"],
  [
    "an amount with a 000 key, then a person's Enter",
    "25000\n",
    [0, 150, ...every(5, 3, 300), 500],
    60,
    "25000",
  ],
])("%s types its zeros into an amount", async (_, keys, moments, hold, typed) => {
  sent.length = 0;
  render(<Fields />);
  expect(await typeTimed("Count", keys, moments, hold)).toBe(typed);
  expect(screen.queryByText(SCAN_REFUSED)).toBeNull();
  expect(sent).toEqual(keys.endsWith("\n") ? ["sent"] : []);
});

/** A scanner's keys 3 ms apart, with a stall of `stall` ms after the first `cut` of them. */
const stalledAfter = (keys: string, cut: number, stall: number) =>
  [...keys].map((_, index) => 3 * index + (index >= cut ? stall : 0));

test.each([
  ["2 keys, then 250 ms", 2, 250],
  ["3 keys, then 300 ms", 3, 300],
  ["10 keys, then 240 ms", 10, 240],
  ["12 keys, then 280 ms", 12, 280],
])("a scan into an amount that a stall cut after %s leaves none of its keys there", async (_, cut, stall) => {
  sent.length = 0;
  render(<Fields />);
  const keys = "2000000000046\n";
  expect(await typeTimed("Quantity", keys, stalledAfter(keys, cut, stall), 1)).toBe("1");
  expect([screen.queryByText(SCAN_REFUSED) !== null, sent]).toEqual([true, []]);
});

test("a person's key just before a scan stays theirs, and the scan is refused whole", async () => {
  sent.length = 0;
  render(<Fields />);
  const scan = every(3, 14, 100);
  const typed = await typeTimed("Note", "x2000000000046\n", [0, ...scan], [70, ...scan.map(() => 1)]);
  expect([typed, screen.queryByText(SCAN_REFUSED) !== null, sent]).toEqual(["x", true, []]);
});

test("a person's held key goes into its field by the keys' own clock, however late the page handles it", () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  try {
    render(<Fields />);
    const note = screen.getByLabelText("Note") as HTMLTextAreaElement;
    note.focus();
    const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
    // Pressed and let go long before a busy page handles it: no key of a burst can follow it any more.
    const pressedAt = performance.now() - 4 * SCANNER_KEY_GAP_MS;
    press(note, "o", pressedAt, {}, { held: true });
    release("o", pressedAt + 80);
    wait(SCANNER_KEY_GAP_MS / 2);
    expect(note.value).toBe("o");
    // Pressed just now: a scanner's next key may still come.
    press(note, "k", performance.now(), {}, { held: true });
    wait(SCANNER_KEY_GAP_MS / 2);
    expect(note.value).toBe("o");
    wait(SCANNER_KEY_GAP_MS);
    expect(note.value).toBe("ok");
  } finally {
    vi.useRealTimers();
  }
});

function SignIn() {
  const [password, setPassword] = useState("");
  return (
    <Guarded>
      <div {...{ [KEYS_AS_TYPED]: true }}>
        <Input aria-label="Password" type="password" value={password} onValue={setPassword} />
      </div>
    </Guarded>
  );
}

test("a password typed by a program at a scanner's pace signs in", async () => {
  sent.length = 0;
  render(<SignIn />);
  expect(await typeInto("Password", "s3cret-pass\n", 5)).toBe("s3cret-pass");
  expect(sent).toEqual(["sent"]);
});

function Scanning() {
  const within = useRef<HTMLDivElement>(null);
  useScanTaker(within, (code) => taken.push(code));
  const [search, setSearch] = useState("");
  return (
    <Guarded>
      <div ref={within}>
        <Input aria-label="Search" {...{ [TAKES_SCANS]: "query" }} value={search} onValue={setSearch} />
      </div>
    </Guarded>
  );
}

test("a search box where scans are taken keeps none of a scan's keys, and the scan is taken whole", async () => {
  taken.length = 0;
  render(<Scanning />);
  expect(await typeInto("Search", "2000000000046\n2000000000053\t4011|", 3)).toBe("");
  expect(taken).toEqual(["2000000000046", "2000000000053", "4011"]);
});

/** A search box beside a quantity popup, which takes the focus as the popup of the scan before does. */
function SearchAndPopup({ opensOnKey = false, searched }: { opensOnKey?: boolean; searched: string[] }) {
  const within = useRef<HTMLDivElement>(null);
  const popup = useRef<HTMLInputElement>(null);
  const opened = useRef(false);
  useScanTaker(within, (code) => taken.push(code));
  const [quantity, setQuantity] = useState("1");
  const openPopup = () => {
    if (!opensOnKey || opened.current) return;
    opened.current = true;
    popup.current?.focus();
    popup.current?.select();
  };
  return (
    <Guarded>
      <div ref={within}>
        <Input
          aria-label="Search"
          {...{ [TAKES_SCANS]: "query" }}
          value=""
          onValue={(text) => searched.push(text)}
          onKeyDown={openPopup}
        />
        <Input ref={popup} aria-label="Popup quantity" value={quantity} onValue={setQuantity} />
      </div>
    </Guarded>
  );
}

test("a scan whose first key moves the focus to a popup leaves the popup's quantity as it was", async () => {
  taken.length = 0;
  const searched: string[] = [];
  render(<SearchAndPopup opensOnKey searched={searched} />);
  await typeInto("Search", "2000000000046\n", 3);
  const popup = screen.getByLabelText("Popup quantity") as HTMLInputElement;
  expect([searched, popup.value, taken]).toEqual([[], "1", ["2000000000046"]]);
});

test("keys held in a search box that a popup takes the focus from wait for the rest of their scan", async () => {
  taken.length = 0;
  const searched: string[] = [];
  render(<SearchAndPopup searched={searched} />);
  const search = screen.getByLabelText("Search");
  const popup = screen.getByLabelText("Popup quantity") as HTMLInputElement;
  search.focus();
  const at = performance.now();
  press(search, "2", at);
  press(search, "0", at + 3);
  // The search answers and its popup takes the focus; the machine is busy before the next keys come.
  act(() => {
    popup.focus();
    popup.select();
  });
  await pageBusy();
  for (const [index, key] of [..."00000000046\n"].entries()) {
    press(popup, key === "\n" ? "Enter" : key, at + 6 + 3 * index);
  }
  await pause(UNENDED_BURST_WAIT_MS + 2 * SCANNER_KEY_GAP_MS);
  expect([searched, popup.value, taken]).toEqual([[], "1", ["2000000000046"]]);
});

function PurchaseDate() {
  const [date, setDate] = useState("2026-12-29");
  return (
    <Guarded>
      <TypedDateInput label="Invoice Date" value={date} onValue={setDate} />
    </Guarded>
  );
}

test("a scan into a calendar that hands the focus to its text box on the first key leaves the date as it was", async () => {
  render(<PurchaseDate />);
  const calendar = document.querySelector("input[type=date]") as HTMLInputElement;
  calendar.focus();
  const at = performance.now();
  for (const [index, key] of [..."2000000000046"].entries()) {
    press(document.activeElement as HTMLElement, key, at + 3 * index);
  }
  await pause(UNENDED_BURST_WAIT_MS + 2 * SCANNER_KEY_GAP_MS);
  expect([calendar.value, screen.getByLabelText("Invoice Date (MM/DD/YYYY)")]).toEqual([
    "2026-12-29",
    expect.objectContaining({ value: "12/29/2026" }),
  ]);
});

function Receipt({ pressed }: { pressed: string[] }) {
  useScannerGuard();
  useShortcuts({ N: () => pressed.push("new sale"), P: () => pressed.push("print") });
  return <button type="button">Back</button>;
}

/** `count` keys of `text` from `from` ms, `gap` ms apart, each let go 1 ms after it went down. */
const scanned = (text: string, from: number, gap = 4): [string, number, number][] =>
  [...text].map((key, index) => [key, from + index * gap, Math.min(gap, 1)]);

/** Keys as [key, pressed at, held for], in ms from the first; several may share a millisecond. */
test.each<[string, [string, number, number][], string[]]>([
  ["4410, then N 40 ms later", [...scanned("4410", 0), ["N", 52, 1]], []],
  ["4410, then N 150 ms later", [...scanned("4410", 0), ["N", 162, 1]], []],
  ["4410, then N 300 ms later", [...scanned("4410", 0), ["N", 312, 1]], []],
  ["N, then P-4410 100 ms later", [["N", 0, 1], ...scanned("P-4410", 100)], []],
  ["N, then P-4410 250 ms later", [["N", 0, 1], ...scanned("P-4410", 250)], []],
  ["2000000000, then P 200 ms later", [...scanned("2000000000", 0), ["P", 236, 1]], []],
  ["441N, two keys a millisecond", scanned("441N", 0, 0.5), []],
  ["ab1p, all in one millisecond", scanned("ab1p", 0, 0), []],
  ["N2000000000, two keys a millisecond", [...scanned("N2000000000", 0, 0.5)], []],
  ["4410 and Enter, then a person's P 300 ms later", [...scanned("4410\n", 0), ["P", 316, 80]], ["print"]],
  ["a person's N just before a scan", [["N", 0, 80], ...scanned("2000000000046", 100)], ["new sale"]],
  ["a person's N, let go quickly", [["N", 0, 20]], ["new sale"]],
  ["a person's P", [["P", 0, 90]], ["print"]],
])("a letter shortcut outside fields: %s", (_, strokes, actions) => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  try {
    const pressed: string[] = [];
    render(<Receipt pressed={pressed} />);
    const button = screen.getByRole("button");
    const start = performance.now() + 1000;
    const steps = strokes.flatMap(([key, at, held]) => [
      { key: key === "\n" ? "Enter" : key, at: start + at, down: true },
      { key: key === "\n" ? "Enter" : key, at: start + at + held, down: false },
    ]);
    steps.sort((one, other) => one.at - other.at);
    for (const { key, at, down } of steps) {
      act(() => vi.advanceTimersByTime(Math.max(at - performance.now(), 0)));
      if (down) press(button, key, at, {}, { held: true });
      else release(key, at);
    }
    act(() => vi.advanceTimersByTime(2000));
    expect(pressed).toEqual(actions);
  } finally {
    vi.useRealTimers();
  }
});

test("a person's rolled keys just after a scan that a busy page has not yet ended type none of the scan", () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  try {
    render(<Fields />);
    const note = screen.getByLabelText("Note") as HTMLTextAreaElement;
    note.focus();
    const at = performance.now();
    for (const [index, key] of [..."2000000000046"].entries()) press(note, key, at + 3 * index);
    // The page is busy past the scan's end: the person's first keys come before its timer fires.
    press(note, "o", at + 300, {}, { held: true });
    press(note, "k", at + 320, {}, { held: true });
    release("o", at + 380);
    release("k", at + 400);
    act(() => vi.advanceTimersByTime(1000));
    expect([note.value, screen.queryByText(SCAN_REFUSED) !== null]).toEqual(["ok", true]);
  } finally {
    vi.useRealTimers();
  }
});
