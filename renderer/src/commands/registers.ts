import { invokeLogged } from "../bridge/native";
import { localSaleTime } from "./sales";

export interface Register {
  id: string;
  storeId?: string | null;
  name: string;
  status: "AVAILABLE" | "IN_USE";
}

export interface RegisterSessionRecord {
  id?: string;
  registerId?: string;
  storeId?: string;
  registerName: string;
  cashier: string;
  openedAt: Date;
  openingCash: number;
  note: string;
}

export interface RegisterCloseSummary {
  cashSales: number;
  cardSales: number;
  easypaisaSales: number;
  creditSales: number;
  refunds: number;
  discounts: number;
  totalSales: number;
  expectedCash: number;
  transactionCount: number;
}

export interface CashCount {
  closingCash: number;
  expectedCash: number;
  variance: number;
  note: string;
}

export function listRegisters() {
  return invokeLogged<Register[]>("pos_list_registers");
}

export async function openRegisterSession(
  input: Omit<RegisterSessionRecord, "id" | "openedAt">,
): Promise<RegisterSessionRecord> {
  const opened = await invokeLogged<RegisterSessionRecord>("pos_open_register", { input });
  const openedAt = localSaleTime(opened.openedAt);
  return { ...opened, openedAt, storeId: opened.storeId ?? input.storeId, note: opened.note ?? "" };
}

export async function closeRegisterSession({ id }: RegisterSessionRecord, count: CashCount) {
  if (id) await invokeLogged("pos_close_register", { input: { sessionId: id, ...count } });
}

export function readRegisterCloseSummary({ id, openingCash }: RegisterSessionRecord) {
  return invokeLogged<RegisterCloseSummary>("pos_register_close_summary", { sessionId: id, openingCash });
}
