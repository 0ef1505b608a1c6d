import { useState } from "react";
import { flushSync } from "react-dom";

/**
 * The title of an element whose popover, shown under the pointer, says the same. The title goes as the
 * pointer comes in, before the view reads it for its native tooltip, which would lie over the popover; it
 * comes back as the pointer leaves. Spread `pointer` on the element that holds both.
 */
export function usePopoverTitle(title: string) {
  const [pointerInside, setPointerInside] = useState(false);
  return {
    title: pointerInside ? undefined : title,
    pointer: {
      onPointerEnter: () => flushSync(() => setPointerInside(true)),
      onPointerLeave: () => setPointerInside(false),
    },
  };
}
