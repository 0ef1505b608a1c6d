import { randomUUID } from "node:crypto";
import { requireText } from "../../checks";
import { refuse } from "../../router";
import { type CloudState, type Document, featureState } from "../../state";
import { stableId } from "../../values";
import { matches, passes, purchasingRoute } from "./common";

const SAMPLE_VENDORS = [
  {
    name: "Indus Distributors",
    contactPerson: "Kamran Shah",
    phone: "+92 300 5550111",
    city: "Lahore",
    paymentTerms: "Net 30",
    leadTimeDays: 3,
  },
  {
    name: "Ravi Wholesale",
    contactPerson: "Nadia Iqbal",
    phone: "+92 321 5550122",
    city: "Multan",
    paymentTerms: "Due on delivery",
    leadTimeDays: 0,
  },
];

export const vendorsOf = featureState<Document[]>("vendors", ({ store }) =>
  SAMPLE_VENDORS.map((vendor) => ({ id: stableId(store.id, vendor.name), status: "ACTIVE", ...vendor })),
);

export const requireVendor = (state: CloudState, id: unknown) =>
  vendorsOf(state).find((vendor) => vendor.id === id) ?? refuse(400, "Vendor not found");

function checkedVendor(state: CloudState, id: string, body: Document) {
  const name = requireText(body, "name");
  if (vendorsOf(state).some((other) => other.id !== id && other.name === name))
    refuse(409, "A vendor with this name already exists.");
  return { status: "ACTIVE", ...body, id };
}

export const vendorRoutes = [
  purchasingRoute("GET", "/vendors", ({ state, query }) => {
    const all = vendorsOf(state);
    const active = all.filter(({ status }) => status === "ACTIVE").length;
    const data = all.filter(
      ({ name, phone, email, city, status }) =>
        matches(query.get("search"), name, phone, email, city) && passes(query.get("status"), status),
    );
    return { data, meta: { total: all.length, active, inactive: all.length - active } };
  }),

  purchasingRoute("POST", "/vendors", ({ state, body }) => {
    const vendor = checkedVendor(state, randomUUID(), body);
    vendorsOf(state).push(vendor);
    return vendor;
  }),

  purchasingRoute("GET", "/vendors/:id", ({ state, params }) => requireVendor(state, params.id)),

  purchasingRoute("PATCH", "/vendors/:id", ({ state, params, body }) =>
    Object.assign(requireVendor(state, params.id), checkedVendor(state, params.id, body)),
  ),

  purchasingRoute("PATCH", "/vendors/:id/status", ({ state, params, body: { status } }) => {
    if (status !== "ACTIVE" && status !== "INACTIVE") refuse(400, "status is not known");
    return Object.assign(requireVendor(state, params.id), { status });
  }),
];
