import { useState } from "react";
import { Field, Select } from "../../ui";
import { MEDICINE_FORMS } from "./unit-setup";

/** A stored form that is not in our list stays on offer. */
export function FormSelect({
  label,
  ...select
}: {
  label: string;
  value: string;
  required?: boolean;
  onValue(form: string): void;
}) {
  const [forms] = useState(() => [...new Set([...MEDICINE_FORMS, select.value])].filter(Boolean));
  return (
    <Field label={label}>
      <Select options={[{ value: "", label: "Select form" }, ...forms]} {...select} />
    </Field>
  );
}
