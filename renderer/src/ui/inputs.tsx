import {
  type ComponentProps,
  type ReactNode,
  type Ref,
  useCallback,
  useEffectEvent,
  useRef,
  useState,
} from "react";
import { AMOUNT_WHOLE_DIGITS } from "../pricing/money";
import { classes } from "./classes";
import { FieldAlert } from "./FieldAlert";
import { Icon, type IconName } from "./Icon";
import { keepEditsRefusable, type RefusableEdits, undoRefusedEdit } from "./refused-edits";
import { extendsRefusedPoint, type RefusedPoint, refusedPoint } from "./refused-point";
import { TAKES_SCANS, TEXT_TAKEN_BACK } from "./scanner/scan-fields";

export interface InputProps extends Omit<ComponentProps<"input">, "prefix"> {
  /** Called with the new text. */
  onValue?: (value: string) => void;
  /** Whether a text may stand. A refused edit leaves the field exactly as it was, text and selection. */
  allows?: (text: string) => boolean;
  /** Called with the text that an edit would have made, when `allows` refused it. */
  onRefuse?: (text: string) => void;
  /** A short message shown beside the field, which moves nothing around it. */
  alert?: string;
  icon?: IconName;
  prefix?: ReactNode;
  suffix?: ReactNode;
  /**
   * Whatever gives the field the focus selects its text, so that what is typed replaces it. A field
   * of numbers or a product's barcode does so unless told otherwise, so that a scan replaces the old code.
   */
  selectsOnFocus?: boolean;
}

function share<T>(ref: Ref<T> | undefined, element: T | null) {
  if (typeof ref === "function") ref(element);
  else if (ref) ref.current = element;
}

/**
 * Listens on the element itself: a dialog that closes hands the focus back while React holds its
 * events, and a click would put the caret where it landed after the focus selected the text.
 */
function selectWholeTextOnFocus(input: HTMLInputElement): () => void {
  const select = () => input.select();
  const focusByPointer = (event: MouseEvent) => {
    if (document.activeElement === input || event.button !== 0) return;
    event.preventDefault();
    input.focus();
  };
  input.addEventListener("focus", select);
  input.addEventListener("mousedown", focusByPointer);
  // A field that takes the focus as it mounts has it before it is listened to.
  if (document.activeElement === input) select();
  return () => {
    input.removeEventListener("focus", select);
    input.removeEventListener("mousedown", focusByPointer);
  };
}

/**
 * A scanner's first keys may reach a field before it is plain that they are a scan's, and be refused
 * there. Once the guard has taken them back, the field's text is what it was before them, and so is
 * what its owner was told: refusals that all came after that moment are withdrawn with the text as it
 * stands. A refusal of what a person typed before them stays.
 */
function withdrawRefusalsTakenBack(
  input: HTMLInputElement | null,
  edits: RefusableEdits,
  standsAs: (text: string) => void,
) {
  if (!input) return () => {};
  const takenBack = (event: Event) => {
    const since = (event as CustomEvent<number>).detail;
    if (edits.refusedSince === undefined || edits.refusedSince < since) return;
    edits.refusedSince = undefined;
    standsAs(input.value);
  };
  input.addEventListener(TEXT_TAKEN_BACK, takenBack);
  return () => input.removeEventListener(TEXT_TAKEN_BACK, takenBack);
}

export function Input(props: InputProps) {
  const {
    onValue,
    allows,
    onRefuse,
    alert,
    icon,
    prefix,
    suffix,
    className,
    ref,
    selectsOnFocus: selects,
    ...rest
  } = props;
  const selectsOnFocus =
    selects ??
    (rest.inputMode === "numeric" ||
      rest.inputMode === "decimal" ||
      (rest as Record<string, unknown>)[TAKES_SCANS] === "code");
  const edits = useRef<RefusableEdits>({});
  const standsAs = useEffectEvent((text: string) => onValue?.(text));
  const box = useRef<HTMLSpanElement>(null);
  const attach = useCallback(
    (input: HTMLInputElement | null) => {
      share(ref, input);
      const release = keepEditsRefusable(input, edits.current);
      const unselect = input && selectsOnFocus ? selectWholeTextOnFocus(input) : () => {};
      const forget = withdrawRefusalsTakenBack(input, edits.current, standsAs);
      return () => {
        forget();
        release();
        unselect();
        share(ref, null);
      };
    },
    [ref, selectsOnFocus],
  );
  return (
    <span ref={box} className={classes("input", className)}>
      {icon && <Icon name={icon} />}
      {prefix && <span className="input-affix">{prefix}</span>}
      <input
        ref={attach}
        autoComplete="off"
        spellCheck={false}
        aria-invalid={alert ? true : undefined}
        onChange={(event) => {
          const text = event.target.value;
          if (allows && !allows(text)) {
            undoRefusedEdit(event.target, edits.current);
            edits.current.refusedSince ??= performance.now();
            onRefuse?.(text);
          } else {
            edits.current.before = undefined;
            edits.current.refusedSince = undefined;
            onValue?.(text);
          }
        }}
        {...rest}
      />
      {suffix && <span className="input-affix">{suffix}</span>}
      {alert && <FieldAlert text={alert} field={box} />}
    </span>
  );
}

/** `takesScans`: the box looks products or receipts up, and a scanner's code is its query. */
export function SearchInput({ className, takesScans, ...rest }: InputProps & { takesScans?: boolean }) {
  return (
    <Input
      icon="search"
      aria-label={rest.placeholder}
      className={classes("search", className)}
      selectsOnFocus={takesScans}
      {...{ [TAKES_SCANS]: takesScans ? "query" : undefined }}
      {...rest}
    />
  );
}

/** What a field of whole quantities says when a decimal point is typed into it. */
export const WHOLE_QUANTITY = "Enter a whole quantity.";

export interface NumberInputProps extends Omit<InputProps, "value" | "onValue"> {
  /** The empty text stands for an empty field. */
  value: number | "";
  onValue: (value: number | "") => void;
  /** The most digits after the point; none by default. */
  decimals?: number;
  /** What an emptied field counts as, so that it may stay empty while the operator types. */
  emptyAs?: number;
  /** What a field of whole numbers says when a decimal point is typed into it. */
  wholeOnly?: string;
  /** Rupees: paisa show as two digits ("12.50"), as beside the field. */
  money?: boolean;
}

/**
 * Takes digits only. The web view's own number input accepts letters and then reports nothing. What
 * was typed stays as typed ("12.") for as long as it means the value that the owner holds. A point in
 * a field of whole numbers is refused aloud, and so are the digits typed after it: "1.5" must never
 * quietly become 15.
 */
export function NumberInput(props: NumberInputProps) {
  const {
    value,
    onValue,
    decimals = 0,
    emptyAs,
    wholeOnly = "Enter a whole number.",
    money,
    ...rest
  } = props;
  const [typed, setTyped] = useState<string>();
  const [point, setPoint] = useState<RefusedPoint>();
  const read = (text: string) => (text === "" ? (emptyAs ?? "") : Number(text) || 0);
  const digits = money ? AMOUNT_WHOLE_DIGITS : 12;
  const allowed = new RegExp(`^\\d{0,${digits}}${decimals > 0 ? `(\\.\\d{0,${decimals}})?` : ""}$`);
  const settled = money && value !== "" && !Number.isInteger(value) ? value.toFixed(2) : String(value);
  const shown = typed !== undefined && read(typed) === value ? typed : settled;

  function change(text: string) {
    setPoint(undefined);
    setTyped(text);
    onValue(read(text));
  }

  return (
    <Input
      inputMode={decimals > 0 ? "decimal" : "numeric"}
      value={shown}
      allows={(text) => allowed.test(text) && !extendsRefusedPoint(point, text)}
      onValue={change}
      onRefuse={(text) => decimals === 0 && !point && setPoint(refusedPoint(shown, text))}
      alert={point && wholeOnly}
      selectsOnFocus
      onBlur={() => {
        setTyped(undefined);
        setPoint(undefined);
      }}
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
