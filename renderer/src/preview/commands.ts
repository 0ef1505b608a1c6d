import type { CommandArguments } from "../bridge/native";
import { matchesSearch, textOrEmpty } from "../bridge/values";
import { FALLBACK_BRANDING } from "../commands/catalog";
import type { StoredRuntimeState } from "../state/types";
import { auditCart, readState, transitionHeldSale, writeState } from "./counter-state";
import { SAMPLE_REGISTER } from "./samples";
import { closeSummary, completeSale, quoteRefund, recordRefund } from "./selling";
import { orders, products, sales } from "./storage";

function setting(list: unknown): string[] {
  return textOrEmpty(list).split(",").map(textOrEmpty).filter(Boolean);
}

/** The preview's sign-ins are comma-separated settings of its build; the program has none. */
function previewLogin({ input }: { input: { identifier: string; password: string } }) {
  const identifiers = setting(import.meta.env.VITE_PREVIEW_IDENTIFIERS);
  const passwords = setting(import.meta.env.VITE_PREVIEW_PASSWORDS);
  if (identifiers.length === 0) throw new Error("This build of the preview has no sign-ins.");
  if (
    !identifiers.includes(input.identifier.trim().toLowerCase()) ||
    !passwords.includes(input.password.trim())
  ) {
    throw new Error(`Sign in to the preview as ${identifiers[0]} with ${passwords[0]}.`);
  }
  return { mode: "offline", offline: true, user: { ...PREVIEW_USER, email: input.identifier } };
}

const PREVIEW_USER = {
  id: "browser-preview",
  displayName: "Preview Cashier",
  merchantId: "preview-merchant",
  membershipId: "preview-membership",
  membershipKind: "OWNER",
  permissions: ["orders", "inventory", "owner"],
  mustChangePassword: false,
};

const nothing = () => null;

// biome-ignore lint/suspicious/noExplicitAny: each answer names the arguments of its own command
const ANSWERS: Record<string, ((args: any) => unknown) | undefined> = {
  pos_login: previewLogin,
  pos_read_auth_session: () => PREVIEW_USER,
  pos_read_remembered_password: nothing,
  pos_forgot_password: () => ({ requested: true, expiresInMinutes: 30 }),
  pos_reset_local_data: nothing,
  pos_exit: () => console.info("Exit App requested. Native runtime is not available in browser preview."),

  pos_refresh_bootstrap: nothing,
  pos_refresh_merchant_profile: nothing,
  pos_read_receipt_branding: () => FALLBACK_BRANDING,
  pos_pharmacy_status: () => ({ enabled: false, configKnown: true, unitConversionsEnabled: false }),
  pos_product_batches: () => [],
  pos_cart_product_metadata: () => [],
  pos_dairy_product_images: () => ({}),
  pos_search_products: ({ query }) =>
    products.read().filter(({ name, sku, barcode }) => matchesSearch(query, [name, sku, barcode])),
  pos_local_product_count: () => products.read().length,
  pos_lan_stock: nothing,

  pos_list_registers: () => [SAMPLE_REGISTER],
  pos_open_register: ({ input }) => ({
    ...input,
    id: crypto.randomUUID(),
    openedAt: new Date().toISOString(),
  }),
  pos_register_close_summary: closeSummary,
  pos_close_register: nothing,

  pos_read_runtime_state: readState,
  pos_write_runtime_state: ({ input }: { input: { payload: StoredRuntimeState } }) =>
    writeState(input.payload),
  pos_audit_cart: auditCart,
  pos_transition_held_sale: transitionHeldSale,
  pos_activity_recover: nothing,
  pos_activity_departure: nothing,
  pos_activity_print: () => ({ watermark: "" }),

  pos_quote_item_policies: nothing,
  pos_complete_sale: completeSale,
  pos_list_local_sales: sales.read,
  pos_quote_refund: quoteRefund,
  pos_prepare_refund: ({ payload }) => payload,
  pos_record_refund: recordRefund,
  pos_read_refund_draft: nothing,
  pos_ack_refund: nothing,

  pos_sync_outbox: () => ({ attempted: 0, synced: 0, failed: 0, conflicts: 0 }),
  pos_outbox_status: () => ({ deviceId: "browser-preview", online: navigator.onLine }),
  pos_sync_debug_snapshot: () => ({ outbox: [], mutations: [] }),
  pos_retry_sync_conflicts: () => 0,

  pos_pull_online_orders: orders.read,
  pos_list_local_online_orders: orders.read,
  pos_count_new_online_orders: () => orders.read().filter(({ status }) => status === "NEW").length,
  pos_update_online_order_status: nothing,
  pos_adjust_online_order_item: nothing,
};

/** Stands in for the native side in an ordinary browser, with sample data in local storage. */
export function answerCommand(command: string, args: CommandArguments = {}): unknown {
  const answer = ANSWERS[command];
  if (!answer) throw new Error("Native runtime is not available in browser preview.");
  return answer(args);
}
