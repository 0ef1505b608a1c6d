const DOWNLOAD_KEPT_MS = 60_000;

function escapeHtml(text: string): string {
  return text.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;");
}

export function receiptHtml(receiptNo: string, text: string): string {
  const head = `<meta charset="utf-8"><title>${escapeHtml(`Receipt ${receiptNo}`)}</title>`;
  const style = "font-family:Arial,sans-serif;white-space:pre-wrap;padding:24px";
  return `<!doctype html><html><head>${head}</head><body style="${style}">${escapeHtml(text)}</body></html>`;
}

/** Downloads the receipt as a file. Returns what to tell the operator. */
export function saveReceipt(receiptNo: string, text: string): string {
  const href = URL.createObjectURL(
    new Blob([receiptHtml(receiptNo, text)], { type: "text/html;charset=utf-8" }),
  );
  const download = `${receiptNo.replaceAll("#", "")}-receipt.html`;
  Object.assign(document.createElement("a"), { href, download }).click();
  setTimeout(() => URL.revokeObjectURL(href), DOWNLOAD_KEPT_MS);
  return "Receipt file saved locally. Use Print to save as PDF if needed.";
}

/** Returns what to tell the operator. */
export async function shareReceipt(receiptNo: string, text: string): Promise<string> {
  try {
    if (navigator.share) {
      await navigator.share({ title: `Receipt ${receiptNo}`, text });
      return "Receipt shared.";
    }
    await navigator.clipboard.writeText(text);
    return "Receipt copied to clipboard.";
  } catch {
    return "Share was cancelled or unavailable.";
  }
}
