import type { RefObject } from "react";
import { onWindowEvents } from "../bridge/events";
import { preparePrint } from "../bridge/native";

const PAPER_WIDTH_MM = 80;
const SHORTEST_PAGE_MM = 40;
const FRAME_LIFETIME_MS = 120_000;
const ONLY_PAPER =
  "body{visibility:hidden}#root .paper{visibility:visible;position:fixed;inset:0;margin:0;zoom:1}";
const MARGIN_BOXES = ["top-left", "top-center", "top-right", "bottom-left", "bottom-center", "bottom-right"];

/** The length of paper for the element, with room to tear it off. */
function pageHeightMm(paper: HTMLElement, spareMm: number): number {
  return Math.max(SHORTEST_PAGE_MM, Math.ceil((paper.offsetHeight * 25.4) / 96) + spareMm);
}

/** Until the returned function is called, a browser's own print of the page gives only this paper. */
export function printOnlyPaper(paper: RefObject<HTMLElement | null>): () => void {
  const sheet = Object.assign(document.createElement("style"), { media: "print" });
  const stopBefore = onWindowEvents(["beforeprint"], () => {
    if (!paper.current) return;
    sheet.textContent = ONLY_PAPER + pageRule(pageHeightMm(paper.current, 2));
    document.head.append(sheet);
  });
  const stopAfter = onWindowEvents(["afterprint"], () => sheet.remove());
  return () => {
    stopBefore();
    stopAfter();
  };
}

/** Prints a copy of the element, and nothing else, on 80 mm paper. The watermark becomes its first line. */
export async function printReceipt(paper: HTMLElement, watermark = "") {
  const frame = createHiddenFrame();
  try {
    const { contentWindow: view, contentDocument: page } = frame;
    if (!view || !page) throw new Error("Unable to open receipt printing. Please retry.");

    const copy = layOut(page, paper, watermark);
    await Promise.allSettled([...page.images].map((image) => image.decode()));
    copy.getBoundingClientRect(); // fonts start to load only once text is laid out
    await page.fonts.ready;

    const heightMm = pageHeightMm(copy, 4);
    addStyle(page, pageRule(heightMm));
    await preparePrint(heightMm);

    view.addEventListener("afterprint", () => removeFrame(frame));
    setTimeout(() => removeFrame(frame), FRAME_LIFETIME_MS);
    view.focus();
    view.print();
    window.focus();
  } catch (error) {
    frame.remove();
    throw error;
  }
}

function createHiddenFrame(): HTMLIFrameElement {
  const frame = document.createElement("iframe");
  frame.title = "Receipt printing";
  frame.tabIndex = -1;
  frame.setAttribute("aria-hidden", "true");
  frame.style.cssText = `position:fixed;left:-10000px;top:0;width:${PAPER_WIDTH_MM}mm;height:1px;border:0`;
  return document.body.appendChild(frame);
}

// The keyboard would stay with a frame that is gone.
function removeFrame(frame: HTMLIFrameElement) {
  if (document.activeElement === frame) window.focus();
  frame.remove();
}

function layOut(page: Document, paper: HTMLElement, watermark: string): HTMLElement {
  page.open();
  page.write('<!doctype html><html><head><meta charset="utf-8"><title></title></head><body></body></html>');
  page.close();
  for (const sheet of document.styleSheets) addStyle(page, rulesOf(sheet));
  addStyle(page, "html,body{height:auto;max-height:none;overflow:visible;background:#fff}");

  const copy = page.importNode(paper, true);
  if (watermark)
    copy.prepend(
      Object.assign(page.createElement("p"), { className: "paper-watermark", textContent: watermark }),
    );
  page.body.appendChild(Object.assign(page.createElement("main"), { className: "receipt-app" })).append(copy);
  return copy;
}

/** The sheet's text, with its addresses made absolute so that its fonts load in the frame. */
function rulesOf(sheet: CSSStyleSheet): string {
  try {
    const text = [...sheet.cssRules].map((rule) => rule.cssText).join("\n");
    return text.replace(
      /url\("([^"]+)"\)/g,
      (_, url) => `url("${new URL(url, sheet.href ?? document.baseURI)}")`,
    );
  } catch {
    return "";
  }
}

function addStyle(page: Document, text: string) {
  page.head.appendChild(page.createElement("style")).textContent = text;
}

function pageRule(heightMm: number): string {
  const noHeaders = MARGIN_BOXES.map((box) => `@${box}{content:""}`).join("");
  return `@page{size:${PAPER_WIDTH_MM}mm ${heightMm}mm;margin:0;${noHeaders}}`;
}
