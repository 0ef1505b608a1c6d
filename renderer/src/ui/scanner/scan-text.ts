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

export function isCodeLike(text: string): boolean {
  return /^[A-Za-z0-9-]{6,}$/.test(normalizeScanText(text));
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
