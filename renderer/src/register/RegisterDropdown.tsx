import { type KeyboardEvent, useEffect, useId, useRef, useState } from "react";
import type { Register } from "../commands/registers";
import { Icon } from "../ui";

const TYPE_AHEAD_PAUSE_MS = 700;

interface RegisterDropdownProps {
  registers: Register[];
  chosen?: Register;
  disabled: boolean;
  onChoose: (id: string) => void;
}

export function RegisterDropdown({ registers, chosen, disabled, onChoose }: RegisterDropdownProps) {
  /** The option that has the focus; none while the list is closed. */
  const [active, setActive] = useState<number>();
  const button = useRef<HTMLButtonElement>(null);
  const activeOption = useRef<HTMLButtonElement>(null);
  const typeAhead = useRef({ text: "", at: 0 });
  const listId = useId();
  const open = active !== undefined;
  const chosenIndex = chosen ? registers.indexOf(chosen) : 0;
  const last = registers.length - 1;

  useEffect(() => {
    if (active !== undefined) activeOption.current?.focus();
  }, [active]);

  function close() {
    button.current?.focus();
    setActive(undefined);
  }

  function choose(id: string) {
    onChoose(id);
    close();
  }

  function indexTyped(letter: string): number | undefined {
    const { text, at } = typeAhead.current;
    const typed = (Date.now() - at < TYPE_AHEAD_PAUSE_MS ? text : "") + letter.toLowerCase();
    typeAhead.current = { text: typed, at: Date.now() };
    const index = registers.findIndex(({ name }) => name.toLowerCase().startsWith(typed));
    return index >= 0 ? index : active;
  }

  function onKeyDown(event: KeyboardEvent) {
    const step = (by: number) => (open ? (active + by + registers.length) % registers.length : chosenIndex);
    const target = { ArrowDown: step(1), ArrowUp: step(-1), Home: 0, End: last }[event.key];
    const isLetter = /^[\p{L}\d]$/u.test(event.key) && !event.ctrlKey && !event.altKey && !event.metaKey;

    if (target !== undefined) setActive(target);
    else if (open && event.key === "Escape") close();
    else if (open && isLetter) setActive(indexTyped(event.key));
    else return;
    event.preventDefault();
  }

  return (
    <fieldset
      className="register-dropdown"
      onKeyDown={onKeyDown}
      onBlur={(event) => event.currentTarget.contains(event.relatedTarget) || setActive(undefined)}
    >
      <button
        ref={button}
        type="button"
        className="input input-large"
        role="combobox"
        aria-label="Register"
        aria-expanded={open}
        aria-controls={listId}
        disabled={disabled || registers.length === 0}
        onClick={() => setActive(open ? undefined : chosenIndex)}
      >
        <Icon name="register" />
        <span className="push">{chosen?.name ?? "No counters available"}</span>
        <Icon name="chevronDown" />
      </button>
      {open && (
        <div id={listId} className="popover" role="listbox">
          {registers.map((register, index) => (
            <button
              key={register.id}
              ref={index === active ? activeOption : undefined}
              type="button"
              role="option"
              aria-selected={register === chosen}
              onClick={() => choose(register.id)}
            >
              <span className="push">{register.name}</span>
              {register === chosen && <Icon name="check" />}
            </button>
          ))}
        </div>
      )}
    </fieldset>
  );
}
