import { isDeepStrictEqual } from "node:util";
import { requirePermission, requireText } from "../../checks";
import { type Request, refuse, route } from "../../router";
import { type Document, featureState } from "../../state";
import { money } from "../../values";

type Handler = (request: Request) => unknown;

function routeFor(...modules: string[]) {
  return (method: string, path: string, handle: Handler) =>
    route(method, `/merchant${path}`, (request) => {
      requirePermission(request.user, ...modules);
      return handle(request);
    });
}

export const productsRoute = routeFor("products");
export const inventoryRoute = routeFor("inventory");
export const purchasingRoute = routeFor("products", "inventory");

const answersOf = featureState<Record<string, { body: Document; reply: unknown }>>("stock-keys", () => ({}));

/** Applies a request once for its key; a repeat gets the first answer. */
export function oncePerKey(handle: Handler): Handler {
  return (request) => {
    const { state, body } = request;
    const key = requireText(body, "idempotencyKey");
    answersOf(state)[key] ??= { body, reply: structuredClone(handle(request)) };
    const first = answersOf(state)[key];
    return isDeepStrictEqual(first.body, body)
      ? first.reply
      : refuse(409, "This key was used for another request");
  };
}

export function matches(search: string | null, ...values: unknown[]) {
  return values.some((value) => `${value ?? ""}`.toLowerCase().includes((search ?? "").trim().toLowerCase()));
}

/** Whether a filter of the query is unset or names this value. */
export const passes = (filter: string | null, value: unknown) =>
  !filter || filter === "ALL" || filter === value;

export function pageOf<Row>(rows: Row[], query: URLSearchParams) {
  const size = Number(query.get("pageSize") ?? 20);
  const start = (Number(query.get("page") ?? 1) - 1) * size;
  return rows.slice(start, start + size);
}

/** An amount, given as a number or a text, as a money text. */
export function requireMoney(value: unknown, name: string) {
  return /^\d{1,10}(\.\d{1,2})?$/.test(`${value}`)
    ? money(Number(value))
    : refuse(400, `${name} must be an amount with at most two decimals`);
}

export const optionalMoney = (value: unknown, name: string) =>
  value == null ? null : requireMoney(value, name);

export function requireCurrent(record: Document, updatedAt: unknown, name: string) {
  if (record.updatedAt !== updatedAt) refuse(409, `${name} changed elsewhere. Reopen it and try again.`);
}

export const serialNumber = (prefix: string, count: number) =>
  `${prefix}-${String(count + 1).padStart(5, "0")}`;
