import { expect, test } from "vitest";
import {
  buildFiscalLines,
  type FiscalDocument,
  type FiscalStatusReply,
  withHighestRevisions,
} from "./fiscal-lines";

const receipt = { fiscalReference: "F1", qrDataKind: "FBR_INVOICE_NUMBER", qrData: "F1" };

function statusWith(change: Partial<FiscalDocument>): FiscalStatusReply {
  const source = { sourceId: "s", sourceKind: "SALE", environment: "PRODUCTION", scheme: "FBR_RETAIL_POS" };
  const documents = [
    { ...source, id: "d", revision: 2, state: "ACCEPTED", fiscalReference: "F1", receipt, ...change },
  ];
  return {
    enabled: true,
    environment: "PRODUCTION",
    sources: [{ kind: "SALE", sourceId: "s", status: { applies: true, documents } }],
  };
}

test.each([
  [{}, "accepted: F1", "F1"],
  [{ receipt: { ...receipt, qrData: "other" } }, "accepted: F1", undefined],
  [{ fiscalReference: " " }, "acceptance unverified; reference unavailable", undefined],
  [{ state: "REJECTED", reasonCode: "E1" }, "REJECTED: owner review; not accepted (E1)", undefined],
  [{ environment: "SANDBOX" }, "status unavailable; source mismatch", undefined],
])("a document with %j reads %s", (change, text, qrData) => {
  expect(buildFiscalLines(statusWith(change))).toMatchObject([
    { text: `FBR PRODUCTION sale: ${text}`, qrData },
  ]);
});

test("a late answer does not take an acceptance back", () => {
  const seen = new Map();
  withHighestRevisions(statusWith({}), seen);
  const late = withHighestRevisions(statusWith({ revision: 1, state: "QUEUED" }), seen);
  expect(buildFiscalLines(late)[0].qrData).toBe("F1");
});
