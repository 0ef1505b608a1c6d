import { invokeLogged } from "../bridge/native";

export interface ActivitySession {
  sessionId: string;
  actor?: { name?: string | null };
  lastAt: string;
  lastKind: string;
  needsReview?: boolean;
  removedUnits?: number;
  longHolds?: number;
  reprints?: number;
}

export interface ActivityEvent {
  eventId: string;
  kind: string;
  printNumber?: number | null;
  synced?: boolean;
  actor?: { name?: string | null };
  occurredAt: string;
  receiptStatus?: string | null;
  reason?: string | null;
  basket?: {
    lines?: { key: string; name: string; quantity: number; lineTotalMinor?: number | null }[];
  } | null;
}

export interface ActivityReport {
  sessions: ActivitySession[];
  events?: ActivityEvent[] | null;
  alerts: number;
  pending: number;
  syncError?: string | null;
  total?: number;
  pageSize?: number;
}

export function readActivityReport(session: string | null, page?: number) {
  return invokeLogged<ActivityReport>("pos_activity_report", { session, page });
}

export function reviewActivity(session: string, reason: string, requestId: string) {
  return invokeLogged("pos_activity_review", { session, reason, requestId });
}

/** Logs a print before it happens. The watermark marks a reprint or a refunded sale. */
export function registerPrint(saleId: string, requestId: string) {
  return invokeLogged<{ watermark?: string | null }>("pos_activity_print", { saleId, requestId });
}

export function recoverCounterActivity() {
  return invokeLogged("pos_activity_recover");
}

export function recordDeparture() {
  return invokeLogged("pos_activity_departure");
}
