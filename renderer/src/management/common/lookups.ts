import { matchesSearch } from "../../bridge/values";
import { cloud, withQuery } from "../requests";
import type { Category, Named } from "../types";

/** Values that the merchant has saved for a field: categories, brands, racks. */
export interface LookupSource {
  list(search: string): Promise<Named[]>;
  add(name: string): Promise<Named>;
  rename(item: Named, name: string): Promise<Named>;
  remove(item: Named): Promise<unknown>;
}

const LOOKUPS = "/merchant/product-lookups";

export const loadCategories = () => cloud.list<Category>("/merchant/categories");

export const createCategory = (name: string, sortOrder = 0) =>
  cloud.post<Category>("/merchant/categories", { name, parentId: null, status: "ACTIVE", sortOrder });

const categorySource: LookupSource = {
  list: async (search) =>
    (await loadCategories()).filter(
      ({ name, status }) => status === "ACTIVE" && matchesSearch(search, [name]),
    ),
  add: (name) => createCategory(name),
  rename: ({ id }, name) => cloud.patch(`/merchant/categories/${id}`, { name }),
  remove: ({ id }) => cloud.patch(`/merchant/categories/${id}`, { status: "DISABLED" }),
};

export function lookupSource(kind: string): LookupSource {
  if (kind === "category") return categorySource;
  type Entry = { value: string };
  const named = ({ value }: Entry) => ({ id: value, name: value });
  return {
    list: async (search) => (await cloud.list<Entry>(withQuery(LOOKUPS, { kind, search }))).map(named),
    add: (value) => cloud.post<Entry>(LOOKUPS, { kind, value }).then(named),
    rename: ({ name }, replacement) =>
      cloud.patch<Entry>(LOOKUPS, { kind, value: name, replacement }).then(named),
    remove: ({ name }) => cloud.delete(LOOKUPS, { kind, value: name }),
  };
}
