import { Button, Field, IconButton, Input, Select } from "../../ui";
import { unitLabel } from "../format";
import type { UnitLevel } from "../types";
import type { UnitEntry } from "./adjustment";

interface QuantityEntryProps {
  entries: UnitEntry[];
  units: UnitLevel[];
  baseLabel: string;
  onChange(entries: UnitEntry[]): void;
}

/** A quantity in several units: two packs and three tablets. */
export function QuantityEntry({ entries, units, baseLabel, onChange }: QuantityEntryProps) {
  const unused = units.filter(({ code }) => !entries.some((entry) => entry.code === code));
  return (
    <>
      {entries.map((entry, index) => (
        <div key={index} className="with-buttons bottom">
          <Field label="Quantity">
            <Input
              inputMode="numeric"
              value={entry.amount}
              onValue={(amount) => onChange(entries.with(index, { ...entry, amount }))}
            />
          </Field>
          <Field label="Unit">
            <Select
              options={units
                .filter((unit) => unit.code === entry.code || unused.includes(unit))
                .map((unit) => ({
                  value: unit.code,
                  label: `${unitLabel(unit)} (${unit.factor} ${baseLabel})`,
                }))}
              value={entry.code}
              onValue={(code) => onChange(entries.with(index, { ...entry, code }))}
            />
          </Field>
          {index > 0 && (
            <IconButton
              icon="trash"
              label="Remove this unit"
              onClick={() => onChange(entries.toSpliced(index, 1))}
            />
          )}
        </div>
      ))}
      {unused.length > 0 && (
        <div className="row">
          <Button
            variant="link"
            icon="plus"
            onClick={() => onChange([...entries, { code: unused[0].code, amount: "0" }])}
          >
            Add another unit
          </Button>
        </div>
      )}
    </>
  );
}
