import { IconButton } from "./Button";
import { NumberInput, WHOLE_QUANTITY } from "./inputs";

interface QuantityStepperProps {
  value: number;
  onValue: (value: number) => void;
  /** The least that can be typed. The minus button goes one lower, which the owner takes as "remove". */
  minimum?: number;
  maximum?: number | null;
  label?: string;
  disabled?: boolean;
}

/** The buttons are for the pointer; the keyboard types, so Tab skips them. */
export function QuantityStepper(props: QuantityStepperProps) {
  const { value, onValue, minimum = 0, maximum, label = "Quantity", disabled } = props;
  const step = { variant: "secondary", size: "small", tabIndex: -1 } as const;
  return (
    <div className="stepper">
      <IconButton
        {...step}
        icon="minus"
        label="Decrease quantity"
        disabled={disabled || value <= 0}
        onClick={() => onValue(value - 1)}
      />
      <NumberInput
        aria-label={label}
        disabled={disabled}
        value={value}
        emptyAs={minimum}
        wholeOnly={WHOLE_QUANTITY}
        onValue={(typed) => onValue(Math.max(minimum, Number(typed)))}
      />
      <IconButton
        {...step}
        icon="plus"
        label="Increase quantity"
        disabled={disabled || (maximum != null && value >= maximum)}
        onClick={() => onValue(value + 1)}
      />
    </div>
  );
}
