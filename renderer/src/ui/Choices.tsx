import { classes } from "./classes";
import { Icon, type IconName } from "./Icon";

export interface Choice<T> {
  value: T;
  label: string;
  icon?: IconName;
  disabled?: boolean;
}

interface ChoicesProps<T> {
  /** Names the group. */
  label: string;
  choices: readonly Choice<T>[];
  value: unknown;
  onValue: (value: T) => void;
  disabled?: boolean;
  className?: string;
}

/** A row of equal buttons of which at most one is chosen: payment methods, quick amounts. */
export function Choices<T>({ label, choices, value, onValue, disabled, className }: ChoicesProps<T>) {
  return (
    <fieldset className={classes("choices", className)} aria-label={label} disabled={disabled}>
      {choices.map((choice) => (
        <button
          key={String(choice.value)}
          type="button"
          className={classes(choice.value === value && "active")}
          aria-pressed={choice.value === value}
          disabled={choice.disabled}
          onClick={() => onValue(choice.value)}
        >
          {choice.icon && <Icon name={choice.icon} />}
          <span>{choice.label}</span>
        </button>
      ))}
    </fieldset>
  );
}

/** Switches between the views of one screen. */
export function Tabs<T>({ label, choices, value, onValue, disabled, className }: ChoicesProps<T>) {
  return (
    <div className={classes("tabs", className)} role="tablist" aria-label={label}>
      {choices.map((tab) => (
        <button
          key={String(tab.value)}
          type="button"
          role="tab"
          aria-selected={tab.value === value}
          disabled={disabled || tab.disabled}
          onClick={() => onValue(tab.value)}
        >
          {tab.icon && <Icon name={tab.icon} />}
          {tab.label}
        </button>
      ))}
    </div>
  );
}
