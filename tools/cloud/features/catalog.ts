import { requireLimit, requireStore } from "../checks";
import { type Request, refuse, route } from "../router";
import { now } from "../values";
import { activeSessionOf } from "./registers";

/** One page of rows. Rows are only ever appended, so a position is a stable cursor. */
function page<Row>({ state, query }: Request, table: Record<string, Row>, maximum: number) {
  requireStore(state, query.get("storeId"));
  const start = Number(query.get("cursor")?.replace("row:", "") ?? 0);
  if (!Number.isInteger(start) || start < 0) refuse(400, "cursor is invalid");
  const end = start + requireLimit(query, maximum);
  const ids = Object.keys(table);
  const hasMore = end < ids.length;
  const rows = ids.slice(start, end).map((id) => table[id]);
  return { rows, serverTime: now(), hasMore, nextCursor: hasMore ? `row:${end}` : null };
}

export const catalogRoutes = [
  route("GET", "/merchant/pos/bootstrap", ({ state, user, query }) => {
    return {
      store: requireStore(state, query.get("storeId") ?? state.store.id),
      receiptSettings: state.receiptSettings,
      pharmacy: state.capabilities,
      cashierActivity: state.cashierActivity,
      registers: state.registers,
      activeSession: activeSessionOf(state, user),
    };
  }),

  route("GET", "/merchant/store", ({ state: { merchant, store } }) => ({
    id: merchant.id,
    name: merchant.name,
    slug: merchant.slug,
    merchantType: merchant.type,
    defaultStore: { id: store.id, name: store.name },
  })),

  route("GET", "/merchant/desktop/catalog/seed", (request) => {
    const { rows, ...paging } = page(request, request.state.products, 1000);
    return { ...paging, products: rows };
  }),

  route("GET", "/merchant/desktop/inventory/refresh", (request) => {
    const { rows, ...paging } = page(request, request.state.stock, 2500);
    return { ...paging, inventory: rows };
  }),
];
