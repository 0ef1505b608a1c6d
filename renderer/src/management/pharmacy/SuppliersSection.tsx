import { useRef, useState } from "react";
import { Button, IconButton, NumberInput, Select, Table } from "../../ui";
import { AmountInput, FormSection, RetryBanner } from "../common/controls";
import { titleCaseWords } from "../format";
import { binder, useRemote } from "../hooks";
import { newSupplierTerm, type SupplierTerm } from "../item-policy";
import type { Vendor } from "../types";
import { VendorDialog } from "../vendors/VendorEditor";
import { loadActiveVendors } from "../vendors/vendor-form";
import { PortalLink } from "./PortalLink";

const ADD_VENDOR = "add";
const COLUMNS = [
  { label: "Suppliers", width: "30%" },
  "Priority",
  { label: "Rate", title: "Gross purchase rate per pack" },
  "Disc%",
  { label: "Qty", title: "Paid packages qualifying for bonus" },
  { label: "Bonus", title: "Bonus packages offered; actual delivery is reviewed during receiving" },
  { label: "Days", title: "Credit days from invoice date" },
  "",
];

interface SuppliersSectionProps {
  terms: SupplierTerm[];
  onChange(terms: SupplierTerm[]): void;
  say(status: string): void;
}

export function SuppliersSection({ terms, onChange, say }: SuppliersSectionProps) {
  const vendors = useRemote(loadActiveVendors);
  const [addingVendor, setAddingVendor] = useState(false);
  const unchosen = useRef<HTMLSelectElement>(null);
  const free = terms.findIndex(({ supplierId }) => !supplierId);

  function adoptVendor(vendor: Vendor) {
    vendors.set([...(vendors.value ?? []), vendor]);
    onChange(
      free < 0
        ? [...terms, newSupplierTerm(vendor.id, terms.length + 1)]
        : terms.with(free, { ...terms[free], supplierId: vendor.id }),
    );
    setAddingVendor(false);
    say(`${vendor.name} added and selected. Save the product to keep these terms.`);
  }

  function optionsFor({ supplierId }: SupplierTerm) {
    const active = vendors.value ?? [];
    const isGone = supplierId && !active.some(({ id }) => id === supplierId);
    const isTaken = (id: string) => id !== supplierId && terms.some((term) => term.supplierId === id);
    return [
      { value: "", label: "Select supplier" },
      ...(isGone ? [{ value: supplierId, label: "Saved supplier unavailable", disabled: true }] : []),
      ...active.map(({ id, name }) => ({ value: id, label: titleCaseWords(name), disabled: isTaken(id) })),
      { value: ADD_VENDOR, label: "+ Add new supplier..." },
    ];
  }

  const actions = (
    <>
      <PortalLink path="/vendors/">Manage suppliers</PortalLink>
      <Button
        icon="plus"
        onClick={() =>
          free < 0 ? onChange([...terms, newSupplierTerm("", terms.length + 1)]) : unchosen.current?.focus()
        }
      >
        Add Supplier
      </Button>
    </>
  );
  return (
    <FormSection
      title="Suppliers"
      note={vendors.loading ? "Loading suppliers..." : undefined}
      actions={actions}
    >
      <RetryBanner error={vendors.error} label="Retry suppliers" onRetry={vendors.reload} />
      <Table columns={COLUMNS}>
        {terms.map((term, index) => {
          const change = (changes: Partial<SupplierTerm>) =>
            onChange(terms.with(index, { ...term, ...changes }));
          return (
            <tr key={index}>
              <td>
                <Select
                  ref={index === free ? unchosen : undefined}
                  aria-label={index === 0 ? "Preferred supplier" : `Supplier ${index + 1}`}
                  options={optionsFor(term)}
                  value={term.supplierId}
                  onValue={(supplierId) =>
                    supplierId === ADD_VENDOR ? setAddingVendor(true) : change({ supplierId })
                  }
                />
              </td>
              <TermCells term={term} change={change} />
              <td>
                <IconButton
                  icon="trash"
                  size="small"
                  label="Remove supplier"
                  disabled={terms.length === 1}
                  onClick={() => onChange(terms.toSpliced(index, 1))}
                />
              </td>
            </tr>
          );
        })}
      </Table>
      {addingVendor && (
        <VendorDialog title="Add Supplier" onCancel={() => setAddingVendor(false)} onSaved={adoptVendor} />
      )}
    </FormSection>
  );
}

function TermCells({ term, change }: { term: SupplierTerm; change(changes: Partial<SupplierTerm>): void }) {
  const bind = binder(term, change);
  const count = (key: "priority" | "quantity" | "bonus" | "days", label: string) => (
    <td>
      <NumberInput
        aria-label={label}
        emptyAs={0}
        value={term[key]}
        onValue={(value) => change({ [key]: Number(value) })}
      />
    </td>
  );
  return (
    <>
      {count("priority", "Priority")}
      <td>
        <AmountInput aria-label="Supplier Rate" {...bind("rate")} />
      </td>
      <td>
        <AmountInput aria-label="Supplier Disc%" {...bind("discountPercent")} />
      </td>
      {count("quantity", "Supplier Qty")}
      {count("bonus", "Supplier Bonus")}
      {count("days", "Supplier Days")}
    </>
  );
}
