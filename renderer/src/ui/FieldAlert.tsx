import { type CSSProperties, type RefObject, useLayoutEffect, useState } from "react";
import { createPortal } from "react-dom";

const GAP_PX = 4;
const ROOM_PX = 32;

/**
 * A short message beside a field that moves nothing around it. It is drawn over the whole page, so
 * that the scrolling table or dialog that holds the field cannot clip it: under the field where there
 * is room, else above it.
 */
export function FieldAlert({ text, field }: { text: string; field: RefObject<HTMLElement | null> }) {
  const [place, setPlace] = useState<CSSProperties>({ visibility: "hidden" });
  useLayoutEffect(() => {
    const box = field.current?.getBoundingClientRect();
    if (!box) return;
    const below = window.innerHeight - box.bottom > ROOM_PX;
    setPlace(
      below
        ? { left: box.left, top: box.bottom + GAP_PX }
        : { left: box.left, bottom: window.innerHeight - box.top + GAP_PX },
    );
  }, [field]);
  return createPortal(
    <small className="input-alert" role="alert" style={place}>
      {text}
    </small>,
    document.body,
  );
}
