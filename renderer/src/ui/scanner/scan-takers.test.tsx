import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, test } from "vitest";
import { scanRefusal, scansWaiting, takeScan, useScanHold, useScreenScanTaker } from "./scan-takers";

afterEach(() => {
  cleanup();
  scanRefusal.set(null);
});

/** A screen whose every code needs a lookup, answered when the test says so. */
function Screen({ log, answers, held }: { log: string[]; answers: (() => void)[]; held: boolean }) {
  useScanHold(held);
  useScreenScanTaker((code) => {
    log.push(code);
    return new Promise<void>((answered) => answers.push(answered));
  });
  return null;
}

test("scans wait in order for the one before them, and for a hold, and none is lost or doubled", async () => {
  const log: string[] = [];
  const answers: (() => void)[] = [];
  const { rerender } = render(<Screen log={log} answers={answers} held={false} />);
  act(() => ["A", "B", "C"].forEach(takeScan));
  expect([log, scansWaiting.get()]).toEqual([["A"], 2]);

  rerender(<Screen log={log} answers={answers} held />);
  await act(async () => answers.shift()?.());
  expect([log, scansWaiting.get()]).toEqual([["A"], 2]);

  rerender(<Screen log={log} answers={answers} held={false} />);
  await act(async () => {});
  expect([log, scansWaiting.get()]).toEqual([["A", "B"], 1]);
  await act(async () => answers.shift()?.());
  await act(async () => answers.shift()?.());
  expect([log, scansWaiting.get(), scanRefusal.get()]).toEqual([["A", "B", "C"], 0, null]);
});

test("a scan where nothing takes scans is refused at once", () => {
  act(() => takeScan("2000000000046"));
  expect([scanRefusal.get(), scansWaiting.get()]).toEqual([{ dialog: null }, 0]);
});
