/** What the cashier is told of a scanned code that no product, or more than one, has. */
export function missedScanText(code: string, matches: number): string {
  return matches > 1
    ? `More than one product has the code ${code}. Choose one.`
    : `No product has the code ${code}.`;
}
