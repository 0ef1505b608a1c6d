export interface FiscalDocument {
  id: string;
  revision: number;
  sourceId: string;
  sourceKind: string;
  environment: string;
  scheme: string;
  state: string;
  fiscalReference?: string | null;
  reasonCode?: string | null;
  receipt?: { fiscalReference?: string; qrDataKind?: string; qrData?: string } | null;
}

export interface FiscalSource {
  kind: "SALE" | "REFUND";
  sourceId?: string;
  pendingSync?: boolean;
  unavailable?: boolean;
  status?: { applies?: unknown; documents?: FiscalDocument[] | null } | null;
}

export interface FiscalStatusReply {
  enabled: boolean;
  environment?: string | null;
  sources?: FiscalSource[] | null;
}

export interface FiscalLine {
  key: string;
  text: string;
  /** Only for an invoice that the tax authority has accepted. */
  qrData?: string;
}

const ENVIRONMENT_LABELS: Record<string, string | undefined> = {
  SANDBOX: "FBR SANDBOX — NONFISCAL",
  PRODUCTION: "FBR PRODUCTION",
};
const REVIEW_STATES = ["BLOCKED", "REJECTED", "RETRYABLE", "UNCERTAIN", "MANUAL_REVIEW"];
const UNVERIFIED = "status unavailable; acceptance unverified";

export function defaultFiscalStatus(): FiscalStatusReply {
  const settings = window.__BRIMVALE_FISCAL_SETTINGS__;
  return settings?.enabled
    ? { ...settings, sources: [{ kind: "SALE", unavailable: true }] }
    : { enabled: false };
}

/** What a receipt says before the first answer. */
export function pendingFiscalLines(): FiscalLine[] {
  return buildFiscalLines(defaultFiscalStatus()).map((line) => ({
    ...line,
    text: line.text.replace(UNVERIFIED, "status pending; acceptance unverified"),
  }));
}

/** The receipt's fiscal lines. None claims acceptance unless the document plainly proves it. */
export function buildFiscalLines({ enabled, environment, sources }: FiscalStatusReply): FiscalLine[] {
  if (!enabled) return [];
  const label = ENVIRONMENT_LABELS[environment ?? ""] ?? "FBR environment unavailable";
  if (!environment || !sources?.length) return [{ key: "unavailable", text: `${label}: status unavailable` }];

  return sources.flatMap((source, index) =>
    describeSource(source, environment).map(({ key, text, qrData }) => ({
      key: [source.kind, String(index), key].filter(Boolean).join(":"),
      text: `${label} ${source.kind === "REFUND" ? "refund" : "sale"}: ${text}`,
      qrData,
    })),
  );
}

function describeSource(source: FiscalSource, environment: string): FiscalLine[] {
  const only = (text: string) => [{ key: "", text }];
  if (source.pendingSync) return only("pending backend sync; not accepted");
  if (source.unavailable || !source.status) return only(UNVERIFIED);
  const { applies } = source.status;
  const documents = source.status.documents ?? [];
  if (applies === false && documents.length === 0) return [];
  if (typeof applies !== "boolean") return only("status unavailable");
  if (documents.length === 0) return only("pending fiscal document; not accepted");

  const latest = new Map<string, FiscalDocument>();
  for (const document of documents.filter((candidate) => belongsTo(candidate, source, environment))) {
    if (document.revision >= (latest.get(document.id) ?? document).revision)
      latest.set(document.id, document);
  }
  return latest.size > 0
    ? [...latest.values()].map(describeDocument)
    : only("status unavailable; source mismatch");
}

function belongsTo(document: FiscalDocument, source: FiscalSource, environment: string): boolean {
  return (
    document.sourceId === source.sourceId &&
    document.sourceKind === source.kind &&
    document.environment === environment &&
    document.scheme === "FBR_RETAIL_POS" &&
    Boolean(document.id) &&
    Number.isInteger(document.revision)
  );
}

function describeDocument({
  id: key,
  state,
  fiscalReference: reference,
  reasonCode,
  receipt,
}: FiscalDocument): FiscalLine {
  if (state === "ACCEPTED" && typeof reference === "string" && reference.trim()) {
    const proven =
      receipt?.fiscalReference === reference &&
      receipt.qrDataKind === "FBR_INVOICE_NUMBER" &&
      receipt.qrData === reference;
    return { key, text: `accepted: ${reference}`, qrData: proven ? reference : undefined };
  }
  return { key, text: stateText(state) + (reasonCode ? ` (${reasonCode})` : "") };
}

function stateText(state: string): string {
  if (state === "ACCEPTED") return "acceptance unverified; reference unavailable";
  if (state === "QUEUED" || state === "PROCESSING") return "pending; not accepted";
  return REVIEW_STATES.includes(state) ? `${state}: owner review; not accepted` : "status unavailable";
}

/** The status with each document at the highest revision in `seen`, which it also brings up to date. */
export function withHighestRevisions(
  status: FiscalStatusReply,
  seen: Map<string, FiscalDocument>,
): FiscalStatusReply {
  const highest = (document: FiscalDocument) => {
    const key = JSON.stringify([document.environment, document.sourceId, document.id]);
    const known = seen.get(key);
    if (known && known.revision > document.revision) return known;
    seen.set(key, document);
    return document;
  };
  const sources = status.sources?.map((source) => ({
    ...source,
    status: source.status && { ...source.status, documents: source.status.documents?.map(highest) },
  }));
  return { ...status, sources };
}
