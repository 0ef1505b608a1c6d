import { useState } from "react";
import { AMOUNT_WHOLE_DIGITS, formatAmountText, roundMoney } from "../pricing";
import { Input, type InputProps } from "../ui";

/** Digits with their group commas, and paisa that fit in two digits. */
function fits(text: string): boolean {
  const [whole, paisa] = text.split(".");
  return (
    /^[\d,]*(\.\d{0,2})?$/.test(text) &&
    whole.replaceAll(",", "").length <= AMOUNT_WHOLE_DIGITS &&
    (paisa ?? "").length <= 2
  );
}

function readAmount(text: string): number {
  return roundMoney(Number.parseFloat(text.replace(/[^\d.]/g, "")));
}

/**
 * Rupees, grouped as they are typed and shown with their paisa as money is. Paisa that are still
 * being typed stay as they are. Only digits, group commas and one point are taken, as many digits as
 * money holds; any other key leaves the field as it was, so that it never shows what was not typed.
 */
export function AmountInput({
  value,
  onValue,
  ...rest
}: Omit<InputProps, "value" | "onValue"> & { value: number; onValue: (amount: number) => void }) {
  const [unfinished, setUnfinished] = useState<string>();

  function change(text: string) {
    setUnfinished(/^([\d,]*\.\d{0,2})?$/.test(text) ? text : undefined);
    onValue(readAmount(text));
  }

  return (
    <Input
      className="input-large"
      prefix="Rs"
      inputMode="decimal"
      value={
        unfinished !== undefined && readAmount(unfinished) === value ? unfinished : formatAmountText(value)
      }
      allows={fits}
      onValue={change}
      onBlur={() => setUnfinished(undefined)}
      {...rest}
    />
  );
}
