/** A number and the short unit after it ("200 g", "1.5 L"), which a line must not break between. */
const MEASURE = /(\d) (?=[A-Za-z]{1,3}\b)/g;

/** The text with each of its measures held on one line, as a product's name shown in a narrow tile. */
export function unbrokenMeasures(text: string): string {
  return text.replace(MEASURE, "$1\u00a0");
}
