import { expect, test } from "vitest";
import { isCodeLike, normalizeScanText } from "./scan-text";

test.each([
  ["2000000000015", "2000000000015", true],
  [" SKU:AB-99 \n", "AB-99", false],
  ["barcode=123456", "123456", true],
  ["https://shop.example/p/ABC-12?barcode=", "ABC-12", true],
  ['{"sku":"","code":1234567}', "1234567", true],
  ["ab 123456", "ab 123456", false],
  // A code as short as a scan may be is still no code-like text, which needs six characters.
  ["4011", "4011", false],
  ['{"sku":"SKU-1"}', "SKU-1", false],
])("%j holds the code %s", (text, code, codeLike) => {
  expect([normalizeScanText(text), isCodeLike(text)]).toEqual([code, codeLike]);
});
