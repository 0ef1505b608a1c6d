import { useState } from "react";
import { IconButton } from "./Button";
import { Input, type InputProps } from "./inputs";

/** `label` names the field and its show/hide button. */
export function PasswordInput({ label, ...rest }: InputProps & { label: string }) {
  const [shown, setShown] = useState(false);
  const toggle = (
    <IconButton
      size="small"
      icon={shown ? "bi-eye-slash" : "eye"}
      label={`${shown ? "Hide" : "Show"} ${label.toLowerCase()}`}
      onClick={() => setShown(!shown)}
    />
  );
  return (
    <Input icon="lock" type={shown ? "text" : "password"} aria-label={label} suffix={toggle} {...rest} />
  );
}
