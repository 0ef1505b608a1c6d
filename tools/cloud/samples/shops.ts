import type { CloudState, User } from "../state";
import { businessDate, money, now, stableId } from "../values";
import { completeProduct, saveCategory } from "../writes";
import { clothingShop } from "./clothing";
import { dairyShop } from "./dairy";
import { barcodeOf, generateItems, type SampleItem, type SampleShop } from "./items";
import { pharmacyShop } from "./pharmacy";
import { retailShop } from "./retail";

const SHOPS = { retail: retailShop, dairy: dairyShop, clothing: clothingShop, pharmacy: pharmacyShop };

export type ShopKind = keyof typeof SHOPS;
export const SHOP_KINDS = Object.keys(SHOPS) as ShopKind[];
export const isShopKind = (word: string): word is ShopKind => Object.hasOwn(SHOPS, word);

const ACTIVITY_FEATURES = [
  "eventIngestion",
  "registerSessionReplayV1",
  "unsignedCartRecoveryV1",
  "crossCashierHoldResumeV1",
  "crossCashierCartRecoverV1",
  "crossCashierHoldAbandonV1",
  "ownerReviewReplayV1",
  "refundReceiptV1",
  "refundRequestReceiptV1",
];

const PEOPLE = [
  { login: "owner", displayName: "Ayesha Malik", permissions: ["pos", "products", "inventory", "orders"] },
  { login: "cashier", displayName: "Bilal Ahmed", permissions: ["pos", "orders"] },
  { login: "cashier2", displayName: "Sana Tariq", permissions: ["pos"] },
];

function sampleUsers(merchantId: string): User[] {
  return PEOPLE.map(({ login, displayName, permissions }, index) => ({
    id: stableId(merchantId, "user", login),
    email: `${login}@shop.example`,
    phoneE164: `+92300555010${index + 1}`,
    password: `${login}-sample`,
    displayName,
    membershipId: stableId(merchantId, "membership", login),
    membershipKind: login === "owner" ? "OWNER" : "STAFF",
    permissions: [...permissions],
    mustChangePassword: false,
  }));
}

function emptyShop({ name, type, address, capabilities }: SampleShop): CloudState {
  const merchantId = stableId(name);
  const storeId = stableId(merchantId, "store");
  const updatedAt = now();
  return {
    merchant: { id: merchantId, name, slug: name.toLowerCase().replaceAll(" ", "-"), type: { ...type } },
    store: { id: storeId, merchantId, name, address, phone: "+92 42 5550100", updatedAt },
    receiptSettings: {
      ntn: "1234567-8",
      footerMessage: "Thank you for shopping with us.",
      returnPolicy: "Returns within 7 days, with this receipt.",
      paperSize: "80mm",
      currency: "PKR",
      taxEnabled: false,
      updatedAt,
    },
    capabilities: { ...capabilities },
    cashierActivity: Object.fromEntries(ACTIVITY_FEATURES.map((feature) => [feature, true])),
    users: sampleUsers(merchantId),
    accessTokens: {},
    refreshTokens: {},
    registers: ["Counter 1", "Counter 2", "Counter 3"].map((registerName) => ({
      id: stableId(storeId, registerName),
      storeId,
      name: registerName,
      status: "AVAILABLE",
      deviceId: null,
      currentSessionId: null,
      updatedAt,
    })),
    categories: {},
    products: {},
    stock: {},
    batches: {},
    changes: [],
    features: {},
  };
}

// Opening stock predates the changes feed: counters get it from the seeds.
function stockItem(state: CloudState, item: SampleItem, serial: number) {
  const { id: storeId, merchantId, updatedAt } = state.store;
  const productId = stableId(storeId, "product", item.sku);
  const categoryId = stableId(storeId, "category", item.category);
  if (!state.categories[categoryId]) saveCategory(state, { id: categoryId, name: item.category });
  state.products[productId] = completeProduct(state, {
    id: productId,
    categoryId,
    name: item.name,
    sku: item.sku,
    barcode: barcodeOf(serial),
    regularPrice: money(item.price),
    costPrice: money(item.price * 0.8),
    ...structuredClone(item.details),
  });
  state.stock[productId] = { productId, storeId, quantity: item.stock, lowStockThreshold: 5, updatedAt };
  for (const { batchNo, quantity, expiresInDays } of item.batches ?? []) {
    const id = stableId(productId, batchNo);
    state.batches[id] = {
      id,
      merchantId,
      storeId,
      productId,
      batchNo,
      availableQty: quantity,
      expiryDate: `${businessDate(expiresInDays)}T00:00:00.000Z`,
      receivedAt: `${businessDate(-60)}T09:00:00.000Z`,
      status: "ACTIVE",
    };
  }
}

/** A shop as it stands on its first day, with as many generated products added as asked. */
export function sampleShop(kind: ShopKind, generatedProducts: number): CloudState {
  const state = emptyShop(SHOPS[kind]);
  for (const [index, item] of [...SHOPS[kind].items, ...generateItems(generatedProducts)].entries()) {
    stockItem(state, item, index + 1);
  }
  return state;
}
