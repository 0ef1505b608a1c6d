import { type PointerEvent, useEffect, useRef, useState } from "react";
import { onWindowEvents } from "../../bridge/events";
import { clamp } from "../../bridge/values";
import { isWithin } from "../../ui";

const MARGIN = 8;

function panelWidth(): number {
  return Math.min(720, innerWidth - 32);
}

function onScreen(left: number, top: number) {
  const height = Math.min(innerHeight * 0.46, 520);
  return {
    left: clamp(left, MARGIN, innerWidth - panelWidth() - MARGIN),
    top: clamp(top, MARGIN, innerHeight - height - MARGIN),
  };
}

function defaultPosition() {
  return onScreen(innerWidth - panelWidth() - 16, 80);
}

/** Where the debug panel floats, with the handlers for the heading that drags it. */
export function usePanelPosition() {
  const [position, setPosition] = useState(defaultPosition);
  const grip = useRef({ x: 0, y: 0 });
  useEffect(() => onWindowEvents(["resize"], () => setPosition(({ left, top }) => onScreen(left, top))), []);

  function onPointerDown(event: PointerEvent) {
    if (isWithin(event.target, "button")) return;
    grip.current = { x: event.clientX - position.left, y: event.clientY - position.top };
    event.currentTarget.setPointerCapture(event.pointerId);
  }

  function onPointerMove(event: PointerEvent) {
    if (!event.currentTarget.hasPointerCapture(event.pointerId)) return;
    setPosition(onScreen(event.clientX - grip.current.x, event.clientY - grip.current.y));
  }

  return {
    position,
    dragHandlers: { onPointerDown, onPointerMove },
    reset: () => setPosition(defaultPosition),
  };
}
