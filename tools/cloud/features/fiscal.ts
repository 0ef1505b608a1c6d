// Fiscal documents. Each time one is asked for it has come a step further, until it is accepted.
import { requireStore } from "../checks";
import { refuse, route } from "../router";
import { featureState } from "../state";
import { sha256, stableId } from "../values";
import { findRefund } from "./refunds";
import { findSale } from "./sales";

const STATES = ["QUEUED", "PROCESSING", "ACCEPTED"];

const revisionsOf = featureState<Record<string, number>>("fiscalRevisions", () => ({}));

export const fiscalRoutes = [
  route("GET", "/merchant/fiscal/:environment/status", ({ state, params: { environment }, query }) => {
    if (!["SANDBOX", "PRODUCTION"].includes(environment)) refuse(400, "Unknown fiscal environment");
    requireStore(state, query.get("storeId"));
    const sourceId = query.get("sourceId") ?? "";
    const sourceKind = findSale(state, sourceId) ? "SALE" : "REFUND";
    if (sourceKind === "REFUND" && !findRefund(state, sourceId)) refuse(404, "Fiscal source not found");

    const id = stableId("fiscal", environment, sourceId);
    const revision = Math.min((revisionsOf(state)[id] ?? 0) + 1, STATES.length);
    revisionsOf(state)[id] = revision;
    const accepted = revision === STATES.length;
    const fiscalReference = accepted ? sha256(id).slice(0, 18).toUpperCase() : null;
    const document = {
      id,
      revision,
      sourceId,
      sourceKind,
      environment,
      scheme: "FBR_RETAIL_POS",
      state: STATES[revision - 1],
      fiscalReference,
      reasonCode: null,
      receipt: accepted
        ? { fiscalReference, qrDataKind: "FBR_INVOICE_NUMBER", qrData: fiscalReference }
        : null,
    };
    return { applies: true, documents: [document] };
  }),
];
