import { useState } from "react";
import { formatAmountText, roundMoney } from "../pricing";
import { Input, type InputProps } from "../ui";

function readAmount(text: string): number {
  return roundMoney(Number.parseFloat(text.replace(/[^\d.]/g, "")));
}

/**
 * Rupees, grouped as they are typed and shown with their paisa as money is. Paisa that are still
 * being typed stay as they are. Only digits, group commas and one point are taken; any other key leaves
 * the field as it was.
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
      allows={(text) => /^[\d,]*(\.\d*)?$/.test(text)}
      onValue={change}
      onBlur={() => setUnfinished(undefined)}
      {...rest}
    />
  );
}
