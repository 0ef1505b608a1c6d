import { type ReactNode, useState } from "react";
import { Button, Input } from "../../ui";
import type { Named } from "../types";

interface SavedValueRowProps {
  item: Named;
  onRename(name: string): void;
  /** The buttons that remove it. */
  children: ReactNode;
}

/** One line of a dialog in which saved values are corrected. */
export function SavedValueRow({ item, onRename, children }: SavedValueRowProps) {
  const [name, setName] = useState(item.name);
  return (
    <div className="with-buttons">
      <Input aria-label={`Edit ${item.name}`} maxLength={60} value={name} onValue={setName} />
      <Button disabled={name === item.name} onClick={() => onRename(name)}>
        Save
      </Button>
      {children}
    </div>
  );
}
