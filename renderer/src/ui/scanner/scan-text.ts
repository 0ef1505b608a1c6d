import { firstText, objectOrEmpty, parseJson } from "../../bridge/values";

const CODE_KEYS = ["barcode", "sku", "code", "productCode", "productSku"];

/** The product code in what a scanner typed, which may be a link or a JSON label. */
export function normalizeScanText(scanned: string): string {
  const text = scanned.trim();
  const plain = text
    .replace(/[\r\n\t]/g, "")
    .replace(/^barcode[:=]/i, "")
    .replace(/^sku[:=]/i, "");
  return firstText(codeInUrl(text), codeInJson(text), plain);
}

/**
 * The fewest characters of a text that looks like a product code, which the counter searches for
 * sooner than a name. It is the product's rule for what a code looks like, whoever typed it: a scan is
 * told by its keys' pace alone, and may be as short as `SCAN_MIN_KEYS`.
 */
export const CODE_LIKE_MIN_CHARACTERS = 6;

const CODE_LIKE = new RegExp(`^[A-Za-z0-9-]{${CODE_LIKE_MIN_CHARACTERS},}$`);

/** Letters, digits and hyphens only, at least `CODE_LIKE_MIN_CHARACTERS` of them, once unwrapped. */
export function isCodeLike(text: string): boolean {
  return CODE_LIKE.test(normalizeScanText(text));
}

function codeInUrl(text: string): string {
  if (!URL.canParse(text)) return "";
  const { searchParams, pathname } = new URL(text);
  const parameters = [...CODE_KEYS, "q"].map((key) => searchParams.get(key));
  return firstText(...parameters, pathname.split("/").findLast(Boolean));
}

function codeInJson(text: string): string {
  const label = objectOrEmpty(text.startsWith("{") && parseJson(text));
  return firstText(...CODE_KEYS.map((key) => label[key]));
}
