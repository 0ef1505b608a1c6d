import { type ReactNode, useState } from "react";
import { AMOUNT_WHOLE_DIGITS } from "../../pricing";
import { Button, Dialog, Field, Input, type InputProps, Select, StatusBanner } from "../../ui";
import { useAction } from "../hooks";

const AMOUNT = new RegExp(`^(\\d{1,${AMOUNT_WHOLE_DIGITS}}(\\.\\d{0,2})?)?$`);

/** An amount kept as the text that was typed, so that it reaches the cloud exactly. */
export function AmountInput({
  onValue,
  ...input
}: Omit<InputProps, "value"> & { value: string; onValue(text: string): void }) {
  return (
    <Input
      inputMode="decimal"
      allows={(text) => AMOUNT.test(text)}
      onValue={onValue}
      onBlur={() => input.value.endsWith(".") && onValue(input.value.slice(0, -1))}
      {...input}
    />
  );
}

interface YesNoProps {
  label: string;
  value: boolean;
  onValue(value: boolean): void;
  /** The only answer that may be given. */
  only?: boolean;
  title?: string;
  disabled?: boolean;
}

export function YesNoField({ label, value, onValue, only, ...select }: YesNoProps) {
  const options = [true, false]
    .filter((answer) => answer === (only ?? answer))
    .map((answer) => (answer ? "Yes" : "No"));
  return (
    <Field label={label}>
      <Select
        options={options}
        value={value ? "Yes" : "No"}
        onValue={(answer) => onValue(answer === "Yes")}
        {...select}
      />
    </Field>
  );
}

export function FormSection(props: {
  title: ReactNode;
  note?: string;
  actions?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="form-section">
      <header className="row">
        <div className="push">
          <h3>{props.title}</h3>
          {props.note && <small>{props.note}</small>}
        </div>
        {props.actions}
      </header>
      {props.children}
    </section>
  );
}

/** A failure to load, with the button that tries again. */
export function RetryBanner({
  error,
  message,
  label = "Try Again",
  onRetry,
}: {
  error: unknown;
  message?: string;
  label?: string;
  onRetry(): void;
}) {
  if (!error) return null;
  return (
    <StatusBanner variant="danger" message={message ?? error}>
      <Button size="small" onClick={onRetry}>
        {label}
      </Button>
    </StatusBanner>
  );
}

/** Cancel, and the button that submits a dialog's form. */
export function DialogActions(props: {
  onCancel(): void;
  busy?: boolean;
  disabled?: boolean;
  cancelLabel?: string;
  children: ReactNode;
}) {
  return (
    <>
      <Button disabled={props.busy} onClick={props.onCancel}>
        {props.cancelLabel ?? "Cancel"}
      </Button>
      <Button type="submit" variant="primary" disabled={props.busy || props.disabled}>
        {props.children}
      </Button>
    </>
  );
}

/** `ask` resolves with the operator's answer; `question` must be rendered. */
export function useConfirm() {
  const [open, setOpen] = useState<{ text: string; answer(yes: boolean): void }>();
  const ask = (text: string) =>
    new Promise<boolean>((answer) => setOpen({ text, answer })).finally(() => setOpen(undefined));
  const question = open && (
    <Dialog
      alert
      size="small"
      title="Please confirm"
      onClose={() => open.answer(false)}
      onSubmit={() => open.answer(true)}
      footer={<DialogActions onCancel={() => open.answer(false)}>Confirm</DialogActions>}
    >
      <p>{open.text}</p>
    </Dialog>
  );
  return { ask, question };
}

interface NameDialogProps {
  title: string;
  subtitle?: string;
  label: string;
  /** Its failure is shown in the dialog. */
  onAdd(name: string): Promise<void>;
  onClose(): void;
}

/** Asks for the name of something new. */
export function NameDialog({ title, subtitle, label, onAdd, onClose }: NameDialogProps) {
  const [name, setName] = useState("");
  const { busy, error, run } = useAction();
  return (
    <Dialog
      size="small"
      {...{ title, subtitle, busy, onClose }}
      onSubmit={() => run(() => onAdd(name).then(onClose))}
      footer={
        <DialogActions busy={busy} onCancel={onClose}>
          {busy ? "Adding..." : "Add"}
        </DialogActions>
      }
    >
      <Field label={label} error={error}>
        <Input maxLength={60} value={name} onValue={setName} />
      </Field>
    </Dialog>
  );
}
