import type { ComponentProps } from "react";
import { classes } from "./classes";
import { Icon, type IconName } from "./Icon";

export interface ButtonProps extends ComponentProps<"button"> {
  variant?: "primary" | "secondary" | "success" | "danger" | "ghost" | "link";
  size?: "small" | "medium" | "large";
  icon?: IconName;
  /** The key that does the same, shown on the button. */
  keyHint?: string;
}

export function KeyHint({ children }: { children: string }) {
  return (
    <span className="key-hint" aria-hidden="true">
      {children}
    </span>
  );
}

export function Button(props: ButtonProps) {
  const { variant = "secondary", size = "medium", icon, keyHint, className, children, ...rest } = props;
  return (
    <button
      type="button"
      className={classes("button", `button-${variant}`, `button-${size}`, className)}
      {...rest}
    >
      {icon && <Icon name={icon} />}
      {children}
      {keyHint && <KeyHint>{keyHint}</KeyHint>}
    </button>
  );
}

/** A button that shows only its icon; `label` is its name and its tooltip. */
export function IconButton({ label, className, ...rest }: ButtonProps & { icon: IconName; label: string }) {
  return (
    <Button
      variant="ghost"
      aria-label={label}
      title={label}
      className={classes("button-icon", className)}
      {...rest}
    />
  );
}
