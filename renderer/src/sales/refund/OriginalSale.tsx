import { type FormEvent, useState } from "react";
import { plural, sum } from "../../bridge/values";
import type { LocalSale } from "../../commands/sales";
import { formatMoney, roundMoney } from "../../pricing";
import { Button, Field, Note, SearchInput } from "../../ui";
import type { RefundForm } from "./refund-form";
import { findSales } from "./return-lines";

/** Finds the sale that the items come back from, and shows which one is chosen. */
export function OriginalSale({ form }: { form: RefundForm }) {
  const { sale, saved, sales, lines } = form;
  const [typed, setTyped] = useState<string>();
  const text = typed ?? sale?.receiptNo ?? saved?.receiptNo ?? saved?.saleId ?? "";
  const matches = findSales(sales, text);
  const offered = text === sale?.receiptNo || text === sale?.saleId ? [] : matches;

  function pick(match: LocalSale) {
    setTyped(undefined);
    form.pickSale(match);
  }

  function find(event: FormEvent) {
    event.preventDefault();
    const match = matches.find(({ receiptNo }) => receiptNo === text.trim()) ?? matches[0];
    if (match) pick(match);
  }

  return (
    <>
      <form className="sale-lookup" onSubmit={find}>
        <Field label="Original sale">
          <SearchInput
            takesScans
            aria-label="Original sale"
            placeholder="Scan receipt, enter sale ID, or search customer"
            value={text}
            onValue={setTyped}
            onFocus={(event) => event.target.select()}
          />
        </Field>
        <Button type="submit">Find Sale</Button>
        {offered.length > 0 && (
          <div className="popover pick-list">
            {offered.map((match) => (
              <button key={match.saleId} type="button" onClick={() => pick(match)}>
                <span className="figure">
                  <strong>{match.receiptNo}</strong>
                  <small>{plural(match.items.length, "item")}</small>
                </span>
                <small>
                  {[match.customerName, match.paymentMethod, formatMoney(match.totals.grandTotal)].join(
                    " • ",
                  )}
                </small>
              </button>
            ))}
          </div>
        )}
      </form>
      {sale || lines.length > 0 ? (
        <SaleSummary form={form} />
      ) : (
        <Note tone="warning" detail="Open Refund / Return from Sales History or complete a sale first.">
          No sale selected
        </Note>
      )}
    </>
  );
}

function SaleSummary({ form: { sale, saved, lines } }: { form: RefundForm }) {
  const total = sale?.totals.grandTotal ?? roundMoney(sum(lines, (line) => line.unitPrice * line.quantity));
  const facts = [
    sale?.completedAt.toLocaleString("en-PK") ?? "Unsaved current sale",
    `Cashier ${sale?.cashier ?? "Current cashier"}`,
    `Payment ${sale?.paymentMethod ?? "Current"}`,
    `Total ${formatMoney(total)}`,
  ];
  return (
    <Note icon="bi-receipt" detail={facts.join(" • ")}>
      <strong>Sale {sale?.receiptNo ?? saved?.receiptNo ?? "Current sale"}</strong>
    </Note>
  );
}
