import { listOrEmpty, parseJson } from "../../bridge/values";

const STORAGE_KEY = "brimvale.pos.previewCustomers.v1";

export interface CreditCustomer {
  id: string;
  name: string;
  phone: string;
  status: string;
}

export function readCreditCustomers(): CreditCustomer[] {
  return listOrEmpty(parseJson(localStorage.getItem(STORAGE_KEY)));
}

/** Puts the customer first, in place of any with the same id or phone. */
export function saveCreditCustomer(name: string, phone: string, id = `preview-customer-${Date.now()}`) {
  const customer = { id, name: name.trim(), phone: phone.trim(), status: "Local preview" };
  const others = readCreditCustomers().filter((other) => other.id !== id && other.phone !== customer.phone);
  localStorage.setItem(STORAGE_KEY, JSON.stringify([customer, ...others]));
}

/** Keeps what can belong to a mobile number in its local or international form. */
export function normalizePhoneInput(text: string): string {
  const phone = (text.trimStart().startsWith("+") ? "+" : "") + text.replace(/\D/g, "");
  if (phone.startsWith("+92")) return phone.slice(0, 13);
  return phone.slice(0, phone.startsWith("92") ? 12 : 11);
}

export function isValidMobileNumber(phone: string): boolean {
  return /^(\+923|923|03)\d{9}$/.test(phone);
}
