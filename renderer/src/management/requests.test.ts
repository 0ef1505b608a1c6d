import { afterEach, expect, test, vi } from "vitest";
import { cloud, isUnconfirmed, withQuery } from "./requests";

function answerWith(answer: () => Promise<unknown>) {
  const invoke = vi.fn((_command: string, _args: Record<string, unknown>) => answer());
  vi.stubGlobal("__BRIMVALE_SHELL__", { invoke });
  return invoke;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

test.for([
  ["/merchant/purchases?vendorId=1", "management_request"],
  ["/merchant/vendors?status=ACTIVE", "management_request"],
  ["/merchant/inventory/P/adjust", "management_request"],
  ["/merchant/storefront", "catalog_request"],
  ["/merchant/products", "catalog_request"],
])("reading %s is a %s", async ([path, operation]) => {
  const invoke = answerWith(async () => []);
  await cloud.get(path);
  expect(invoke.mock.calls[0][1]).toMatchObject({ operation, payload: { path, method: "GET" } });
});

test("a search with two dots makes a path that the relay takes", () => {
  expect(withQuery("/p", { search: "1..2 & #3", unset: undefined })).toBe("/p?search=1%2E%2E2%20%26%20%233");
});

test("only a write that may have reached the cloud is unconfirmed", async () => {
  const failure = (text: string) => {
    answerWith(() => Promise.reject(text));
    return cloud.post("/merchant/vendors", {}).catch(isUnconfirmed);
  };
  expect(await failure("Network error: timed out")).toBe(true);
  expect(await failure("API error 502: down")).toBe(true);
  expect(await failure("API error 409: taken")).toBe(false);
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  expect(await failure("never sent")).toBe(false);
});
