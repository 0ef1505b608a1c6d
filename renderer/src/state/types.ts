import type { OnlineOrder } from "../commands/online-order";
import type { RegisterSessionRecord } from "../commands/registers";
import type { LocalSale } from "../commands/sales";
import type { CartLine, CartTotals, PaymentMethod, SaleDiscount, StoreTax } from "../pricing";

export type ScreenId =
  | "login"
  | "counter"
  | "open-register"
  | "close-register"
  | "receipt"
  | "online-orders"
  | "online-partial-items"
  | "online-approved-partial"
  | "sales-history"
  | "sale-detail"
  | "inventory-receiving";

export interface CreditDetails {
  message?: string;
  name?: string;
  phone?: string;
  dueDate?: string;
  note?: string;
}

export interface CurrentSale {
  /** The request id under which the cart is sold, however often that has to be tried. */
  attemptId: string;
  activitySessionId?: string;
  items: CartLine[];
  paymentMethod: PaymentMethod;
  cashReceived: number | "";
  paymentReference?: string;
  cardBank?: string;
  discount: SaleDiscount | null;
  /** The sale was submitted and its outcome is unknown; the cart is frozen until a retry settles it. */
  recoveryPending?: boolean;
  recoveryCredit?: CreditDetails;
  /** What was first sent under `attemptId`. As text, because the native side would reorder its keys. */
  submitted?: { inputJson: string; discount: SaleDiscount | null };
  policyStoreTax?: StoreTax;
  expectedPolicyQuote?: string;
  policyQuoteJson?: string;
  fiscalBuyer?: unknown;
}

export interface HeldSale extends CurrentSale {
  id: string;
  token: string;
  note: string;
  createdAt: string;
  totals: CartTotals;
}

export type HeldSaleAction = "HOLD" | "RESUME" | "DELETE" | "CLEAR";

/** Shown only by the browser preview's receiving screen. */
export interface StockTransfer {
  id: string;
  fromLocation: string;
  toStore: string;
  status: string;
  sentAt: string;
  sentBy: string;
  note: string;
  receivedAt?: string;
  receivedBy?: string;
  items: {
    productId: string;
    name: string;
    sku: string;
    barcode?: string;
    sentQuantity: number;
    receivedQuantity: number;
    note?: string;
  }[];
}

export interface RuntimeState {
  activeScreen: ScreenId;
  currentSale: CurrentSale;
  registerSession: RegisterSessionRecord | null;
  lastReceipt: LocalSale | null;
  heldSales: HeldSale[];
  heldLifecycle?: boolean;
  heldTransition?: { action: HeldSaleAction; id: string; fromRevision: number };
  onlineOrders: OnlineOrder[];
  salesHistory: LocalSale[];
  inventoryTransfers: StockTransfer[];
}

/** The state as the native side keeps it. */
export type StoredRuntimeState = Partial<RuntimeState> & { recoveryRevision?: number };
