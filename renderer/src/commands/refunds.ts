import { invokeLogged } from "../bridge/native";
import type { SaleLine } from "./sales";

export type ReturnMode = "REFUND_ONLY" | "RETURN_STOCK" | "DISCARD";

export interface CreditSettlement {
  debtReduction: number | string;
  cashRefund: number | string;
}

export interface RefundQuote {
  totalAmount: number;
  items: { productId: string; refundAmount: number }[];
  creditSettlement?: CreditSettlement | null;
}

export interface RefundRequest {
  requestId?: string;
  saleId: string;
  receiptNo?: string;
  reason: string;
  notes: string;
  returnMode: ReturnMode;
  refundMethod: string;
  restock: boolean;
  totalAmount: number;
  creditSettlement?: CreditSettlement | null;
  items: (SaleLine & { returnQuantity: number })[];
}

/** A refund that was saved but whose outcome the operator has not seen. */
export interface RefundDraft {
  payload: RefundRequest;
  committed?: boolean;
  locked?: boolean;
}

export function quoteRefund(saleId: string, items: { productId: string; returnQuantity: number }[]) {
  return invokeLogged<RefundQuote>("pos_quote_refund", { saleId, items });
}

/** Saves the draft, then records it. Returns the refund's id. */
export async function saveRefund(request: RefundRequest): Promise<string> {
  const payload = await invokeLogged<unknown>("pos_prepare_refund", { payload: request });
  return invokeLogged<string>("pos_record_refund", { payload });
}

export function readRefundDraft() {
  return invokeLogged<RefundDraft | null>("pos_read_refund_draft");
}

export function acknowledgeRefund(id: string) {
  return invokeLogged("pos_ack_refund", { id });
}
