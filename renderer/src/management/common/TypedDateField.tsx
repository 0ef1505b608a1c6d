import { type ChangeEvent, useLayoutEffect, useRef } from "react";
import { Field, IconButton, Input } from "../../ui";
import {
  caretAfterDigits,
  digitsOf,
  isPossibleDate,
  shownDate,
  typedDateValue,
  wholeDate,
} from "./typed-date";

interface TypedDateProps {
  label: string;
  value: string;
  onValue(value: string): void;
  required?: boolean;
}

export function TypedDateInput({ label, value, onValue, required }: TypedDateProps) {
  const input = useRef<HTMLInputElement>(null);
  const calendar = useRef<HTMLInputElement>(null);
  const digitsBeforeCaret = useRef<number>(undefined);

  useLayoutEffect(() => {
    if (digitsBeforeCaret.current === undefined) return;
    const caret = caretAfterDigits(shownDate(value), digitsBeforeCaret.current);
    input.current?.setSelectionRange(caret, caret);
    digitsBeforeCaret.current = undefined;
  }, [value]);

  function type({ target, nativeEvent }: ChangeEvent<HTMLInputElement>) {
    const deleting = (nativeEvent as InputEvent).inputType?.startsWith("delete");
    if (!deleting && !isPossibleDate(target.value)) return;
    digitsBeforeCaret.current = digitsOf(target.value.slice(0, target.selectionStart ?? undefined)).length;
    onValue(typedDateValue(target.value));
  }

  const picker = (
    <>
      <IconButton
        icon="calendar"
        size="small"
        tabIndex={-1}
        label={`Choose ${label.toLowerCase()} from calendar`}
        onClick={() => {
          calendar.current?.focus();
          calendar.current?.showPicker();
        }}
      />
      <input
        ref={calendar}
        type="date"
        tabIndex={-1}
        min="0001-01-01"
        max="9999-12-31"
        value={wholeDate(value)}
        onChange={({ target }) => {
          onValue(target.value);
          input.current?.focus();
        }}
        // Only its calendar is shown: a key that reaches it once the calendar is closed edits nothing
        // unseen, and the typing goes on in the box.
        onKeyDown={(event) => {
          if (event.key === "Tab") return;
          event.preventDefault();
          input.current?.focus();
        }}
      />
    </>
  );
  return (
    <Input
      ref={input}
      className="typed-date"
      inputMode="numeric"
      placeholder="MM/DD/YYYY"
      aria-label={`${label} (MM/DD/YYYY)`}
      aria-required={required}
      value={shownDate(value)}
      onChange={type}
      suffix={picker}
    />
  );
}

export function TypedDateField(props: TypedDateProps) {
  return (
    <Field label={props.required ? `${props.label} *` : props.label}>
      <TypedDateInput {...props} />
    </Field>
  );
}
