// The checks that endpoints share. Each returns the checked value or refuses the request.
import { refuse } from "./router";
import type { CloudState, Document, User } from "./state";

export function requireText(body: Document, key: string): string {
  const value = body[key];
  return typeof value === "string" && value !== "" ? value : refuse(400, `${key} must be a non-empty text`);
}

export function requireInteger(body: Document, key: string, minimum = 0): number {
  const value = body[key];
  return Number.isInteger(value) && value >= minimum
    ? value
    : refuse(400, `${key} must be a whole number of at least ${minimum}`);
}

export function requireAmount(body: Document, key: string): number {
  const value = body[key];
  return typeof value === "number" && value >= 0 ? value : refuse(400, `${key} must be an amount`);
}

export function requireList(body: Document, key: string): Document[] {
  return Array.isArray(body[key]) ? body[key] : refuse(400, `${key} must be a list`);
}

export function requireStore(state: CloudState, storeId: unknown) {
  return storeId === state.store.id ? state.store : refuse(404, "Store not found");
}

export function requireProduct(state: CloudState, productId: string) {
  return state.products[productId] ?? refuse(404, "Product not found");
}

export function requireRegister(state: CloudState, registerId: unknown) {
  return state.registers.find(({ id }) => id === registerId) ?? refuse(404, "Register not found");
}

/** Owners pass; staff need one of the modules. */
export function requirePermission(user: User, ...modules: string[]) {
  if (user.membershipKind !== "OWNER" && !modules.some((name) => user.permissions.includes(name))) {
    refuse(403, "You do not have access to this module");
  }
}

export function requireLimit(query: URLSearchParams, maximum: number) {
  const limit = Number(query.get("limit"));
  return Number.isInteger(limit) && limit >= 1 && limit <= maximum
    ? limit
    : refuse(400, `limit must be between 1 and ${maximum}`);
}
