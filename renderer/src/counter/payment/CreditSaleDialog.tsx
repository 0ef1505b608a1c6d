import { useState } from "react";
import { matchesSearch } from "../../bridge/values";
import { formatMoney } from "../../pricing";
import {
  Badge,
  Button,
  Checkbox,
  Choices,
  Dialog,
  Field,
  FieldRow,
  Figure,
  Input,
  Note,
  SearchInput,
  TextArea,
  useStore,
  useWindowKeys,
} from "../../ui";
import { DialogNotice } from "../Notice";
import { closeDialog, counter } from "../state";
import { completeCreditSale } from "./completion";
import {
  type CreditCustomer,
  isValidMobileNumber,
  normalizePhoneInput,
  readCreditCustomers,
  saveCreditCustomer,
} from "./credit-customers";

const DUE_DATES = ["Today", "7 days", "30 days"].map((label) => ({ value: label, label }));
const NOBODY = {
  name: "",
  phone: "",
  selected: undefined as CreditCustomer | undefined,
  tried: false,
  phoneLeft: false,
};

export function CreditSaleDialog({ amountDue }: { amountDue: number }) {
  const completing = useStore(counter, "completing");
  const [form, setForm] = useState({ ...NOBODY, required: true, dueDate: "Today", note: "" });
  const edit = (change: Partial<typeof form>) => setForm({ ...form, ...change });
  const { name, phone, selected, required, tried, dueDate, note } = form;
  const phoneValid = isValidMobileNumber(phone);
  const identified = name.trim() !== "" && phoneValid;
  const markMissing = required && tried;

  function complete() {
    edit({ tried: true });
    if (required && !identified) return;
    if (identified) saveCreditCustomer(name, phone, selected?.id);
    const message = `Credit sale saved locally for ${name || "customer"}.`;
    completeCreditSale({ message, name, phone, dueDate, note });
  }

  useWindowKeys((event) => {
    if (event.key !== "F12" || event.defaultPrevented) return;
    event.preventDefault();
    if (!event.repeat) complete();
  });

  const phoneMark = phoneValid ? (
    <Badge tone="success">Valid</Badge>
  ) : (
    phone && (tried || form.phoneLeft) && <Badge tone="danger">Invalid</Badge>
  );

  return (
    <Dialog
      title="Credit Sale"
      subtitle="Save this sale in customer udhaar ledger."
      icon="userPlus"
      onClose={closeDialog}
      closeOnEscape={false}
      footer={
        <>
          <Button className="push" onClick={() => edit(NOBODY)}>
            Clear Customer
          </Button>
          <Button onClick={closeDialog}>Cancel</Button>
          <Button variant="success" keyHint="F12" disabled={completing} onClick={complete}>
            Complete Credit Sale
          </Button>
        </>
      }
    >
      <DialogNotice />
      <div className="grand-total">
        <Figure label="Amount due">{formatMoney(amountDue)}</Figure>
      </div>
      <CustomerSearch
        onPick={(picked) => edit({ ...NOBODY, name: picked.name, phone: picked.phone, selected: picked })}
      />
      {selected && (
        <div className="customer">
          <CustomerSummary customer={selected} />
          <Badge>{selected.status}</Badge>
          <Button size="small" onClick={() => edit(NOBODY)}>
            Clear customer
          </Button>
        </div>
      )}
      <FieldRow>
        <Field label="Customer Name">
          <Input
            value={name}
            readOnly={!!selected}
            aria-invalid={markMissing && !name.trim()}
            onValue={(name) => edit({ name })}
          />
        </Field>
        <Field label="Customer Phone">
          <Input
            aria-label="Customer Phone"
            inputMode="tel"
            value={phone}
            readOnly={!!selected}
            aria-invalid={markMissing && !phoneValid}
            suffix={phoneMark}
            onValue={(text) => edit({ phone: normalizePhoneInput(text) })}
            onBlur={() => edit({ phoneLeft: true })}
          />
        </Field>
      </FieldRow>
      <Checkbox
        label="Require customer name and phone"
        checked={required}
        onValue={(required) => edit({ required, tried: false })}
      />
      <div className="field">
        <span className="field-label">Due date</span>
        <Choices
          label="Due date"
          choices={DUE_DATES}
          value={dueDate}
          onValue={(dueDate) => edit({ dueDate })}
        />
      </div>
      <Field label="Note / Address / Received By">
        <TextArea
          placeholder="Address, received by, delivery note, or any credit detail"
          value={note}
          onValue={(note) => edit({ note })}
        />
      </Field>
      <Note icon="cloud" detail="You can continue working even without internet.">
        Credit sale will be saved locally and synced when online.
      </Note>
    </Dialog>
  );
}

function CustomerSearch({ onPick }: { onPick: (customer: CreditCustomer) => void }) {
  const [customers] = useState(readCreditCustomers);
  const [search, setSearch] = useState("");
  const matches = customers.filter(({ name, phone }) => matchesSearch(search, [name, phone])).slice(0, 5);

  function pick(customer: CreditCustomer) {
    setSearch("");
    onPick(customer);
  }

  return (
    <div className="customer-matches">
      <Field label="Find customer">
        <SearchInput
          takesScans
          data-autofocus
          placeholder="Search customer by name or phone"
          value={search}
          onValue={setSearch}
        />
      </Field>
      {search.trim() &&
        matches.map((customer) => (
          <button key={customer.id} type="button" className="customer" onClick={() => pick(customer)}>
            <CustomerSummary customer={customer} />
          </button>
        ))}
      {search.trim() && matches.length === 0 && <small>No matching customer</small>}
    </div>
  );
}

function CustomerSummary({ customer }: { customer: CreditCustomer }) {
  return (
    <>
      <span className="icon-tile">{customer.name.slice(0, 2).toUpperCase()}</span>
      <span className="push">
        <strong>{customer.name}</strong>
        <small>{customer.phone}</small>
      </span>
    </>
  );
}
