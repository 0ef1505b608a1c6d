// Everything that the stand-in knows about its one merchant. Plain data, so that it can be saved as JSON.

// biome-ignore lint/suspicious/noExplicitAny: documents arrive untyped; each endpoint checks what it reads
export type Document = Record<string, any>;

export interface User {
  id: string;
  email: string;
  phoneE164: string;
  password: string;
  displayName: string;
  membershipId: string;
  membershipKind: "OWNER" | "STAFF";
  permissions: string[];
  mustChangePassword: boolean;
}

export interface Register {
  id: string;
  storeId: string;
  name: string;
  status: string;
  deviceId: string | null;
  currentSessionId: string | null;
  /** The user who opened the current session. */
  openedBy?: string | null;
  updatedAt: string;
}

export interface Category {
  id: string;
  name: string;
  parentId: string | null;
  status: string;
  sortOrder: number;
  updatedAt: string;
}

/** Prices are money texts for one base unit. Further members (attributes, configurations) pass through. */
export interface Product extends Document {
  id: string;
  storeId: string;
  categoryId: string | null;
  categoryName: string | null;
  name: string;
  sku: string | null;
  barcode: string | null;
  regularPrice: string;
  salePrice: string | null;
  effectivePrice: string;
  status: string;
  availableToCustomers: boolean;
  archivedAt: string | null;
  updatedAt: string;
}

export interface Stock {
  productId: string;
  storeId: string;
  quantity: number;
  lowStockThreshold: number;
  updatedAt: string;
}

export interface Batch extends Document {
  id: string;
  merchantId: string;
  storeId: string;
  productId: string;
  batchNo: string;
  availableQty: number;
  expiryDate: string | null;
  receivedAt: string;
  status: string;
}

export interface Change {
  version: number;
  entityType: string;
  entityId: string;
  action: string;
  storeId: string;
  updatedAt: string;
  payload: Document;
}

export interface CloudState {
  merchant: { id: string; name: string; slug: string; type: { key: string; name: string } };
  store: { id: string; merchantId: string; name: string; address: string; phone: string; updatedAt: string };
  receiptSettings: Document;
  /** The store's capability contract: batches, stock units and retail packaging. */
  capabilities: Document;
  cashierActivity: Record<string, boolean>;
  users: User[];
  /** Live tokens, each with the id of its user. */
  accessTokens: Record<string, string>;
  refreshTokens: Record<string, string>;
  registers: Register[];
  categories: Record<string, Category>;
  products: Record<string, Product>;
  /** By product id. */
  stock: Record<string, Stock>;
  batches: Record<string, Batch>;
  changes: Change[];
  features: Record<string, unknown>;
}

/** Gives a feature a saved record of its own: `const ordersOf = featureState("orders", () => [])`. */
export function featureState<T>(name: string, initial: (state: CloudState) => T) {
  return (state: CloudState): T => {
    state.features[name] ??= initial(state);
    return state.features[name] as T;
  };
}
