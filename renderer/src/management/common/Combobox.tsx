import { type KeyboardEvent, type ReactNode, useEffect, useId, useRef, useState } from "react";
import { classes, IconButton, Input, type InputProps } from "../../ui";

export interface ComboOption {
  key: string;
  label: ReactNode;
  /** Sets it off from the values: "Add …", "Manage …". */
  isAction?: boolean;
  pick(): void;
}

interface ComboboxProps extends Omit<InputProps, "children"> {
  label?: ReactNode;
  open: boolean;
  onOpen(open: boolean): void;
  options: ComboOption[];
  /** Shown above the options. */
  status?: ReactNode;
  /** What the form says about it while it holds no valid choice. */
  invalidText?: string;
  error?: string;
  /** Names a button inside the input that opens the list, where a new value can be added. */
  addLabel?: string;
  /** Buttons beside the input. */
  children?: ReactNode;
}

/** A text input with a list of options below it. */
export function Combobox({
  label,
  open,
  onOpen,
  options,
  status,
  invalidText = "",
  error,
  addLabel,
  children,
  onValue,
  className,
  ...input
}: ComboboxProps) {
  const id = useId();
  const field = useRef<HTMLInputElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [highlight, setHighlight] = useState(0);
  const active: ComboOption | undefined = options[Math.min(highlight, options.length - 1)];

  useEffect(() => field.current?.setCustomValidity(invalidText), [invalidText]);
  useEffect(() => {
    if (open && active?.key)
      menu.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: "nearest" });
  }, [open, active?.key]);

  function pick(option: ComboOption | undefined) {
    if (!option) return; // A scanner's Enter comes before the options do.
    onOpen(false);
    option.pick();
  }

  function onKeyDown(event: KeyboardEvent) {
    const move = (step: number) =>
      open ? setHighlight((highlight + step + options.length) % options.length || 0) : onOpen(true);
    const keys: Record<string, (() => void) | false> = {
      ArrowDown: () => move(1),
      ArrowUp: () => move(-1),
      Enter: open && (() => pick(active)),
      Escape: open && (() => onOpen(false)),
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }

  return (
    <div className={classes("field combobox", className)}>
      {label && (
        <label className="field-label" htmlFor={id}>
          {label}
        </label>
      )}
      <div className="with-buttons">
        <Input
          ref={field}
          id={id}
          role="combobox"
          aria-expanded={open}
          aria-controls={`${id}-options`}
          onFocus={() => onOpen(true)}
          onClick={() => onOpen(true)}
          onBlur={() => onOpen(false)}
          onKeyDown={onKeyDown}
          onValue={(text) => {
            setHighlight(0);
            onOpen(true);
            onValue?.(text);
          }}
          suffix={
            addLabel && (
              <IconButton
                icon="plus"
                size="small"
                tabIndex={-1}
                label={addLabel}
                onClick={() => field.current?.focus()}
              />
            )
          }
          {...input}
        />
        {children}
        {open && (
          // A press in the list must not take the focus from the input, which would close the list.
          <div
            ref={menu}
            id={`${id}-options`}
            role="listbox"
            className="combobox-menu"
            onMouseDown={(event) => event.preventDefault()}
          >
            {status && <div className="combobox-status">{status}</div>}
            {options.map((option) => (
              <button
                key={option.key}
                type="button"
                role="option"
                tabIndex={-1}
                aria-selected={option === active}
                className={classes(option.isAction && "is-action")}
                onClick={() => pick(option)}
              >
                {option.label}
              </button>
            ))}
          </div>
        )}
      </div>
      {error && (
        <small className="field-error" role="alert">
          {error}
        </small>
      )}
    </div>
  );
}
