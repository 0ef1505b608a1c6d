import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { type LocalSale, normalizeLocalSale } from "../../commands/sales";
import { installFakeShell } from "../../testing/fake-shell";
import { RefundReturnDialog } from "./RefundReturnDialog";

const tea = { productId: "tea", name: "Tea", quantity: 5, refundedQuantity: 2, unitPrice: 100 };
const sale = normalizeLocalSale({ saleId: "S1", items: [tea] }) as LocalSale;

afterEach(cleanup);

function open(answers: Parameters<typeof installFakeShell>[0]) {
  const shell = installFakeShell(answers);
  const onComplete = vi.fn(async (_request: unknown) => "refund-1");
  render(<RefundReturnDialog sale={sale} onClose={() => {}} onComplete={onComplete} />);
  return { shell, onComplete };
}

async function complete() {
  const button = await screen.findByRole<HTMLButtonElement>("button", { name: "Complete Return" });
  await waitFor(() => expect(button.disabled).toBe(false));
  fireEvent.click(button);
}

test("only the last selection is quoted, and spoilt medicine is not restocked", async () => {
  const { shell, onComplete } = open({
    pos_pharmacy_status: () => ({ enabled: true }),
    pos_quote_refund: () => ({ totalAmount: 270, items: [{ productId: "tea", refundAmount: 270 }] }),
  });
  await screen.findByRole("option", { name: "Expired product" });
  fireEvent.change(screen.getByLabelText("Reason"), { target: { value: "Expired product" } });
  for (const value of ["1", "2", "9"])
    fireEvent.change(screen.getByLabelText("Return quantity of Tea"), { target: { value } });
  await complete();

  expect(shell.argumentsOf("pos_quote_refund")).toEqual([
    { saleId: "S1", items: [{ productId: "tea", returnQuantity: 3 }] },
  ]);
  expect(onComplete.mock.calls).toMatchObject([
    [{ totalAmount: 270, restock: false, returnMode: "DISCARD" }],
  ]);
  await waitFor(() => expect(shell.argumentsOf("pos_ack_refund")).toEqual([{ id: "refund-1" }]));
});

test("a refund that may be recorded already can only be repeated unchanged", async () => {
  const payload = {
    requestId: "first",
    saleId: "S1",
    totalAmount: 90,
    items: [{ ...tea, returnQuantity: 1, refundAmount: 90 }],
  };
  const { shell, onComplete } = open({ pos_read_refund_draft: () => ({ payload, committed: true }) });
  await complete();

  expect(onComplete.mock.calls).toEqual([[payload]]);
  expect(shell.argumentsOf("pos_quote_refund")).toEqual([]);
});
