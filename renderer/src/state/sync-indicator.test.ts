import { describe, expect, test } from "vitest";
import { COUNTER_NEEDS_ATTENTION, describeOutbox } from "./sync-indicator";

const quiet = { queued: 0, pending: 0, failed: 0, conflicts: 0, auditPending: 0, archived: 0, online: true };

describe("the counter's notices on the sync status", () => {
  test.each([
    [{ booksNotice: "Sales lost." }, "Sales lost.", true, false],
    [{ meshNotice: "No leader." }, "No leader.", false, false],
    [{ meshNotice: "No leader.", meshMayGoOn: true }, "No leader.", false, true],
    [{ booksNotice: "Sales lost.", meshNotice: "No leader." }, "Sales lost. No leader.", true, false],
    [{ booksNotice: "Sales lost.", meshMayGoOn: true }, "Sales lost.", true, false],
  ])("%o comes before what is waiting", (notices, summary, booksGap, mayGoOn) => {
    expect(describeOutbox({ ...quiet, queued: 3, ...notices })).toEqual({
      label: COUNTER_NEEDS_ATTENTION,
      summary,
      syncing: false,
      booksGap,
      mayGoOn,
    });
  });

  test("without one, the outbox is told", () => {
    expect(describeOutbox({ ...quiet, queued: 3, booksNotice: "", meshNotice: "" }).label).toBe(
      "3 pending sync",
    );
  });

  test.each([
    [{ queued: 2 }, "2 local changes waiting to upload. Asha, Ravi must sign in again"],
    [{ auditPending: 3 }, "awaiting server confirmation. Asha, Ravi must sign in again"],
  ])("what waits on %o names the cashiers who must sign in again", (waiting, summary) => {
    const status = { ...quiet, ...waiting, cashiersToSignIn: ["Asha", "Ravi"] };
    expect(describeOutbox(status).summary).toContain(summary);
  });
});
