import { expect, test } from "vitest";
import { normalizeVendor, validateVendor, vendorFormValues } from "./vendor-form";

const vendor = (changes: object) =>
  normalizeVendor({ ...vendorFormValues(), name: "Ravi & Sons", ...changes });

test("a vendor is tidied, and each broken rule marks its own field", () => {
  const tidy = vendor({ name: " Ravi   & Sons ", email: "Sales@Ravi.PK ", city: "لاہور" });
  expect(tidy).toMatchObject({ name: "Ravi & Sons", email: "sales@ravi.pk" });
  expect(validateVendor(tidy)).toEqual({});
  for (const wrong of [
    { name: "R" },
    { name: "a@b" },
    { phone: "123" },
    { email: "a@b" },
    { paymentTerms: " " },
    { leadTimeDays: 366 },
  ]) {
    expect(Object.keys(validateVendor(vendor(wrong)))).toEqual(Object.keys(wrong));
  }
});
