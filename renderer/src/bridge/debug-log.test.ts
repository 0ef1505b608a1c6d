import { expect, test, vi } from "vitest";
import { installFakeShell } from "../testing/fake-shell";
import { setDebugEnabled, subscribeDebugRecords } from "./debug-log";
import { invokeLogged } from "./native";
import { redactDebugDetail } from "./redact";

test.each([
  [
    { idempotency_key: "k", items: [{ name: "Ali", quantity: 2 }] },
    { idempotency_key: "[REDACTED]", items: [{ name: "[REDACTED]", quantity: 2 }] },
  ],
  ['API error 400: {"phone":"1"}', { message: "API error 400: ", details: { phone: "[REDACTED]" } }],
  ["/a?x=1&y=2 Bearer abc", "/a?x=[REDACTED]&y=[REDACTED] Bearer [REDACTED]"],
  [
    "password: 'a b'; ali@shop.example 03001234567",
    "password: [REDACTED]; [REDACTED EMAIL] [REDACTED NUMBER]",
  ],
  [[[[[[[["deep"]]]]]]], [[[[[[["[Depth limit]"]]]]]]]],
])("redacts %j", (detail, redacted) => {
  expect(redactDebugDetail(detail)).toEqual(redacted);
});

test("no password reaches the log, whether it is sent or remembered", async () => {
  vi.spyOn(console, "debug").mockImplementation(() => {});
  installFakeShell({ pos_read_remembered_password: () => "hunter2" });
  const records: string[] = [];
  subscribeDebugRecords((text) => records.push(text));
  setDebugEnabled(true);

  expect(await invokeLogged("pos_read_remembered_password")).toBe("hunter2");
  await invokeLogged("pos_login", { input: { password: "hunter2" } });

  expect(records).toHaveLength(4);
  expect(records.join()).not.toContain("hunter2");
});
