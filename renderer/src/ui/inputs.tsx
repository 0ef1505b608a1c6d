import { type ComponentProps, type ReactNode, useState } from "react";
import { classes } from "./classes";
import { Icon, type IconName } from "./Icon";

export interface InputProps extends Omit<ComponentProps<"input">, "prefix"> {
  /** Called with the new text. */
  onValue?: (value: string) => void;
  icon?: IconName;
  prefix?: ReactNode;
  suffix?: ReactNode;
}

export function Input({ onValue, icon, prefix, suffix, className, ...rest }: InputProps) {
  return (
    <span className={classes("input", className)}>
      {icon && <Icon name={icon} />}
      {prefix && <span className="input-affix">{prefix}</span>}
      <input
        autoComplete="off"
        spellCheck={false}
        onChange={(event) => onValue?.(event.target.value)}
        {...rest}
      />
      {suffix && <span className="input-affix">{suffix}</span>}
    </span>
  );
}

export function SearchInput({ className, ...rest }: InputProps) {
  return (
    <Input icon="search" aria-label={rest.placeholder} className={classes("search", className)} {...rest} />
  );
}

export interface NumberInputProps extends Omit<InputProps, "value" | "onValue"> {
  /** The empty text stands for an empty field. */
  value: number | "";
  onValue: (value: number | "") => void;
  /** The most digits after the point; none by default. */
  decimals?: number;
  /** What an emptied field counts as, so that it may stay empty while the operator types. */
  emptyAs?: number;
}

/**
 * Takes digits only. The web view's own number input accepts letters and then reports nothing. What
 * was typed stays as typed ("12.") for as long as it means the value that the owner holds.
 */
export function NumberInput({ value, onValue, decimals = 0, emptyAs, ...rest }: NumberInputProps) {
  const [typed, setTyped] = useState<string>();
  const read = (text: string) => (text === "" ? (emptyAs ?? "") : Number(text) || 0);
  const allowed = new RegExp(decimals > 0 ? `^\\d{0,12}(\\.\\d{0,${decimals}})?$` : "^\\d{0,12}$");

  function change(text: string) {
    if (!allowed.test(text)) return;
    setTyped(text);
    onValue(read(text));
  }

  return (
    <Input
      inputMode={decimals > 0 ? "decimal" : "numeric"}
      value={typed !== undefined && read(typed) === value ? typed : String(value)}
      onValue={change}
      onFocus={(event) => event.target.select()}
      onBlur={() => setTyped(undefined)}
      {...rest}
    />
  );
}

export type Option<T extends string = string> = T | { value: T; label: string; disabled?: boolean };

export function optionOf<T extends string>(option: Option<T>) {
  return typeof option === "string" ? { value: option, label: option, disabled: false } : option;
}

export interface SelectProps<T extends string> extends Omit<ComponentProps<"select">, "value"> {
  value: T;
  options: readonly Option<T>[];
  onValue: (value: T) => void;
}

export function Select<T extends string>({ options, onValue, className, ...rest }: SelectProps<T>) {
  return (
    <span className={classes("input select", className)}>
      <select onChange={(event) => onValue(event.target.value as T)} {...rest}>
        {options.map(optionOf).map(({ value, label, disabled }) => (
          <option key={value} value={value} disabled={disabled}>
            {label}
          </option>
        ))}
      </select>
      <Icon name="chevronDown" />
    </span>
  );
}

export function TextArea({
  onValue,
  ...rest
}: ComponentProps<"textarea"> & { onValue: (value: string) => void }) {
  return (
    <textarea className="textarea" rows={2} onChange={(event) => onValue(event.target.value)} {...rest} />
  );
}

interface CheckboxProps extends ComponentProps<"input"> {
  label?: ReactNode;
  onValue: (checked: boolean) => void;
}

export function Checkbox({ label, onValue, ...rest }: CheckboxProps) {
  return (
    <label className="checkbox">
      <input type="checkbox" onChange={(event) => onValue(event.target.checked)} {...rest} />
      {label}
    </label>
  );
}
