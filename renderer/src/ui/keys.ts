import { type RefObject, useEffectEvent, useLayoutEffect } from "react";
import { isOverlayOpen } from "./overlays";
import { unlessPartOfAScan } from "./scanner/key-verdicts";

export { isOverlayOpen };

type KeyPress = Pick<KeyboardEvent, "altKey" | "ctrlKey" | "metaKey" | "shiftKey">;

export function isWithin(target: EventTarget | null, selector: string): boolean {
  return target instanceof Element && target.closest(selector) !== null;
}

export function isTypingTarget(target: EventTarget | null): boolean {
  return isWithin(target, 'input, textarea, select, [contenteditable="true"]');
}

export function hasModifier(event: KeyPress): boolean {
  return event.altKey || event.ctrlKey || event.metaKey || event.shiftKey;
}

/** A first press that nobody has handled and that is not part of composing text. */
export function isFreshPress(event: KeyboardEvent): boolean {
  return !event.repeat && !event.defaultPrevented && !event.isComposing;
}

export function useWindowKeys(handler: (event: KeyboardEvent) => void, capture = false) {
  const handle = useEffectEvent(handler);
  useLayoutEffect(() => {
    const listener = (event: KeyboardEvent) => handle(event);
    window.addEventListener("keydown", listener, capture);
    return () => window.removeEventListener("keydown", listener, capture);
  }, [capture]);
}

/** "F2", "Enter", "P", "Ctrl+P", "Alt+1". With Alt the physical key counts, whatever the layout. */
function shortcutName(event: KeyboardEvent): string {
  const physical = event.altKey ? /^(?:Key|Digit|Numpad)(\w)$/.exec(event.code)?.[1] : undefined;
  const key = physical ?? (event.key.length === 1 ? event.key.toUpperCase() : event.key);
  const shifted = event.shiftKey && (event.altKey || event.ctrlKey || key.length > 1);
  const held = [event.ctrlKey && "Ctrl", event.altKey && "Alt", event.metaKey && "Meta", shifted && "Shift"];
  return [...held.filter(Boolean), key].join("+");
}

/** A handler that returns false leaves the key to the browser. */
export type Shortcuts = Record<string, ((event: KeyboardEvent) => unknown) | false | undefined>;

/**
 * A screen's keys. They rest while an overlay is open; letters don't fire while typing, Enter
 * doesn't fire from a control that uses it, and only the arrows repeat. A letter or digit acts once
 * the scanner guard has judged it a person's, and not at all when it was part of a scanned code.
 */
export function useShortcuts(shortcuts: Shortcuts) {
  useWindowKeys((event) => {
    const name = shortcutName(event);
    const action = shortcuts[name];
    if (!action || event.defaultPrevented || event.isComposing || isOverlayOpen()) return;
    if (event.repeat && !name.startsWith("Arrow")) return;
    if (name.length === 1 && isTypingTarget(event.target)) return;
    if (name === "Enter" && isWithin(event.target, "button, a, textarea, select")) return;
    if (name.length === 1) {
      event.preventDefault();
      return unlessPartOfAScan(event.timeStamp, () => isOverlayOpen() || action(event));
    }
    if (action(event) !== false) event.preventDefault();
  });
}

export function focusAndSelect(input: HTMLInputElement | null | undefined) {
  input?.focus();
  input?.select();
}

interface ListKeys {
  searchKey: string;
  searchInput: RefObject<HTMLInputElement | null>;
  onClearSearch: () => void;
  onBack: () => void;
  onEnter: () => void;
  onMove?: (step: 1 | -1) => void;
}

/** The keys of a list with a search box. They rest while the operator types in any other field. */
export function useListKeys({ searchKey, searchInput, onClearSearch, onBack, onEnter, onMove }: ListKeys) {
  const inSearch = (event: KeyboardEvent) => event.target === searchInput.current;
  const unlessTyping = (action: (event: KeyboardEvent) => unknown) => (event: KeyboardEvent) =>
    (inSearch(event) || !isTypingTarget(event.target)) && action(event);

  function leaveSearch() {
    onClearSearch();
    searchInput.current?.blur();
  }

  useShortcuts({
    [searchKey]: unlessTyping(() => focusAndSelect(searchInput.current)),
    Escape: unlessTyping((event) => (inSearch(event) ? leaveSearch() : onBack())),
    Enter: unlessTyping((event) => !inSearch(event) && onEnter()),
    ArrowDown: onMove && unlessTyping(() => onMove(1)),
    ArrowUp: onMove && unlessTyping(() => onMove(-1)),
  });
}
