import { expect, test } from "vitest";
import { isCatalogChangingOperation } from "./catalog-updates";

test.each([
  ["receive", "", "", true],
  ["pending_receive", "", "", false],
  ["catalog_request", "PATCH", "/merchant/products/7?x=1", true],
  ["catalog_request", "GET", "/merchant/products/7", false],
  ["catalog_request", "POST", "/merchant/products/7/correction-preview", false],
  ["catalog_request", "POST", "/merchant/products-export", false],
  ["management_request", "PATCH", "/merchant/purchases/7/metadata", true],
  ["management_request", "POST", "/merchant/vendors", false],
])("%s %s %s changes the catalogue: %s", (operation, method, path, changes) => {
  expect(isCatalogChangingOperation(operation, { method, path })).toBe(changes);
});
