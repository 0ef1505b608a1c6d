import { collapseSpaces } from "../format";
import { cloud } from "../requests";
import type { Vendor, VendorFields } from "../types";

export const PAYMENT_TERMS = ["Due on delivery", "Cash only", "Net 7", "Net 15", "Net 30", "Advance payment"];

export type VendorErrors = Partial<Record<keyof VendorFields, string>>;

export const loadActiveVendors = () => cloud.list<Vendor>("/merchant/vendors?status=ACTIVE");

export function vendorFormValues(vendor?: Vendor): VendorFields {
  return {
    name: vendor?.name ?? "",
    contactPerson: vendor?.contactPerson ?? "",
    phone: vendor?.phone ?? "",
    email: vendor?.email ?? "",
    city: vendor?.city ?? "",
    address: vendor?.address ?? "",
    taxNumber: vendor?.taxNumber ?? "",
    paymentTerms: vendor?.paymentTerms ?? "Due on delivery",
    leadTimeDays: vendor?.leadTimeDays ?? 0,
    notes: vendor?.notes ?? "",
    status: vendor?.status === "INACTIVE" ? "INACTIVE" : "ACTIVE",
  };
}

export function normalizeVendor({ leadTimeDays, ...texts }: VendorFields): VendorFields {
  const tidy = Object.fromEntries(Object.entries(texts).map(([key, text]) => [key, collapseSpaces(text)]));
  return { ...texts, ...tidy, email: tidy.email.toLowerCase(), leadTimeDays: Math.trunc(leadTimeDays) || 0 };
}

const plainText = (most: number, least = 0) =>
  new RegExp(`^[\\p{L}\\p{M}\\p{N}\\s.,'&()#/+:-]{${least},${most}}$`, "u");

const RULES: [keyof VendorFields, RegExp, string][] = [
  ["name", plainText(80, 2), "Use 2-80 letters/numbers only."],
  ["contactPerson", plainText(60), "Use a valid contact name."],
  ["phone", /^\+?\d[\d -]{6,18}$/, "Enter a valid phone number."],
  ["email", /^(?=.{0,120}$)[^\s@]+@[^\s@]+\.[^\s@]{2,}$/, "Enter a valid email address."],
  ["city", plainText(60), "Use a valid city name."],
  ["taxNumber", /^[A-Za-z0-9/-]{3,32}$/, "Use letters, numbers, dash or slash."],
  ["paymentTerms", plainText(80), "Use valid payment terms."],
  ["address", plainText(180), "Use a valid address."],
  ["notes", plainText(300), "Use plain text only."],
];

/** The message for each field of a normalised vendor that breaks its rule. */
export function validateVendor(vendor: VendorFields): VendorErrors {
  const errors: VendorErrors = {};
  for (const [key, rule, message] of RULES) {
    if (vendor[key] && !rule.test(String(vendor[key]))) errors[key] = message;
  }
  if (!vendor.name) errors.name = "Vendor name is required.";
  if (!vendor.paymentTerms) errors.paymentTerms = "Custom terms are required.";
  if (vendor.leadTimeDays < 0 || vendor.leadTimeDays > 365) errors.leadTimeDays = "Use 0-365 days.";
  return errors;
}

export function vendorInitials(name: string): string {
  const words = collapseSpaces(name).split(" ").slice(0, 2);
  return words.map((word) => word.charAt(0).toUpperCase()).join("") || "VN";
}
