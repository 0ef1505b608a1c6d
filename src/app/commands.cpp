/*
 * Builds the table that ties each command name to a function, a lane and the JSON keys of its
 * arguments. The table only records this; the work runs later, when a dispatcher finds the name
 * and posts the call to the lane's threads. In-order commands share one thread and so see the
 * finished effects of those sent before them, while online orders have a thread of their own.
 * Concurrent commands may overlap with each other and with the other lanes, so a caller that
 * depends on one must wait for its reply.
 */
#include "app/commands.h"

#include "activity/cart_audit.h"
#include "activity/cart_events.h"
#include "activity/prints.h"
#include "activity/review.h"
#include "app/factory_reset.h"
#include "auth/account.h"
#include "auth/saved_login.h"
#include "auth/session.h"
#include "base/debug_log.h"
#include "catalog/batches.h"
#include "catalog/bootstrap.h"
#include "catalog/branding.h"
#include "catalog/images/cache.h"
#include "catalog/products.h"
#include "catalog/pull.h"
#include "catalog/search.h"
#include "catalog/store.h"
#include "db/device.h"
#include "journal/mutations.h"
#include "lan/pairing.h"
#include "lan/status.h"
#include "management/operations.h"
#include "mesh/counter_stock.h"
#include "orders/cache.h"
#include "orders/changes.h"
#include "orders/cloud.h"
#include "pricing/cloud_quote.h"
#include "refunds/drafts.h"
#include "refunds/quote.h"
#include "refunds/record_refund.h"
#include "sales/complete_sale.h"
#include "sales/fiscal.h"
#include "sales/held_sales.h"
#include "sales/history.h"
#include "sales/inventory.h"
#include "sales/registers.h"
#include "sales/runtime_state.h"
#include "sync/books_notice.h"
#include "sync/conflicts.h"
#include "sync/lost_counters.h"
#include "sync/queue.h"
#include "sync/run.h"
#include "sync/shop_log_step.h"
#include "sync/status.h"
#include "updates/commands.h"

namespace pos::app {
namespace {

// The reply of pos_phase_one_status. Its values are the defaults given here, and no code in this
// namespace changes them.
struct Readiness {
  std::string mode = "phase-two-local-first";
  bool local_database_ready = true;
  bool live_api_ready = true;
  bool sync_ready = true;

  // The strings are the JSON keys that the page sees, so renaming a member leaves the reply alone,
  // but changing a string does not.
  static constexpr auto json() {
    return record("Readiness", field("mode", &Readiness::mode),
                  field("localDatabaseReady", &Readiness::local_database_ready),
                  field("liveApiReady", &Readiness::live_api_ready),
                  field("syncReady", &Readiness::sync_ready));
  }
};

Readiness phase_one_status() {
  return {};
}

// Returns nothing, so the caller receives the JSON text "null". On the in-order lane the exit is
// requested only after the in-order commands sent earlier have finished.
void exit_program(const AppState& state) {
  state.host.request_exit();
}

}  // namespace

// To add a command, give one key for each parameter, leaving out a leading `const AppState&`; a
// wrong count fails to compile. The function must be a plain one that isn't overloaded, because
// its parameter types are deduced from the function pointer.
CommandTable all_commands() {
  CommandTable table;

  // The program
  table.in_order("pos_exit", exit_program);
  // This function takes no AppState, so the table wraps it in a lambda that drops the state.
  table.in_order("pos_phase_one_status", phase_one_status);
  table.in_order("pos_debug_drain", drain_debug_log);
  // A call without "enabled" is refused before the function runs, unless the parameter is an
  // optional.
  table.in_order("pos_debug_configure", configure_debug_log, "enabled");
  table.in_order("pos_device_id", db::device_id);
  // Does not queue behind the in-order commands, and they do not wait for it.
  table.concurrent("pos_reset_local_data", factory_reset, "discardPending");

  // Sign-in and the account
  table.in_order("pos_login", catalog::login_to_store, "input");
  // Shares its thread with pos_login and pos_read_auth_session, so a session read sent after a
  // sign-in runs once that sign-in has ended.
  table.in_order("pos_continue_saved_login", auth::continue_saved_login, "identifier");
  table.in_order("pos_read_auth_session", auth::read_auth_session);
  table.in_order("pos_read_remembered_password", auth::read_remembered_password, "identifier");
  table.in_order("pos_store_auth_session_metadata", auth::store_auth_session_metadata, "input");
  table.in_order("pos_forgot_password", auth::forgot_password, "input");
  table.concurrent("pos_update_account_profile", auth::update_account_profile, "displayName");
  // Keys are bound by position: "currentPassword" fills the first parameter and "newPassword" the
  // second. The compiler checks their number, not their order.
  table.concurrent("pos_change_account_password", auth::change_account_password, "currentPassword",
                   "newPassword");

  // The catalogue and batch stock
  table.in_order("pos_local_product_count", catalog::local_product_count);
  table.in_order("pos_read_receipt_branding", catalog::read_receipt_branding);
  table.in_order("pos_pharmacy_status", catalog::pharmacy_status);
  table.in_order("pos_product_batches", catalog::product_batches, "productId");
  // Arguments are decoded from left to right, so when several are bad the error names the first of
  // them.
  table.in_order("pos_expiry_stock", catalog::expiry_stock, "filter", "search", "page");
  table.concurrent("pos_refresh_bootstrap", catalog::refresh_bootstrap);
  table.concurrent("pos_pull_catalog", catalog::pull_catalog);
  // Two searches may run at once and the later one may reply first, so replies need not come in
  // the order of typing.
  table.concurrent("pos_search_products", catalog::search_products, "query", "limit");
  table.concurrent("pos_cart_product_metadata", catalog::cart_product_metadata, "ids");
  table.concurrent("pos_refresh_merchant_profile", catalog::refresh_merchant_profile);
  // This lane has four threads; a fifth request waits until one of them is free.
  table.pictures("pos_dairy_product_images", catalog::product_images, "productIds", "refresh");

  // Pricing
  table.concurrent("pos_quote_item_policies", pricing::quote_item_policies, "input");

  // Registers, the cart and sales
  table.in_order("pos_list_registers", sales::list_registers);
  table.concurrent("pos_open_register", sales::open_register_session, "input");
  // Closing and its summary run in order while opening is concurrent, so the lanes put no order
  // between an opening and a closing. A caller that needs one has to wait for the first reply.
  table.in_order("pos_register_close_summary", sales::register_close_summary, "sessionId", "openingCash");
  table.in_order("pos_close_register", sales::close_register_session, "input");
  table.in_order("pos_read_runtime_state", sales::read_runtime_state);
  // On the same lane as the read above, so a read sent after a write starts when the write is
  // done.
  table.in_order("pos_write_runtime_state", sales::write_runtime_state, "input");
  // The page may send its JSON members in any order, since they are looked up by name. The order
  // of the keys here must follow the function's parameters.
  table.in_order("pos_transition_held_sale", sales::apply_held_sale_action, "action", "id", "payload",
                 "expectedRevision");
  table.in_order("pos_hold_sale", sales::hold_sale, "note", "payload");
  table.in_order("pos_list_held_sales", sales::list_held_sales);
  // Being concurrent, a sale that takes long does not keep the in-order commands waiting.
  table.concurrent("pos_complete_sale", sales::complete_sale, "input");
  table.in_order("pos_list_local_sales", sales::list_local_sales);
  table.concurrent("pos_fiscal_status", sales::fiscal_status, "localSaleId");
  table.in_order("pos_get_inventory", sales::get_inventory, "productId", "storeId");
  table.in_order("pos_update_local_inventory", sales::update_local_inventory, "input");

  // Refunds
  table.in_order("pos_quote_refund", refunds::quote_refund, "saleId", "items");
  table.in_order("pos_prepare_refund", refunds::prepare_refund, "payload");
  table.in_order("pos_read_refund_draft", refunds::read_refund_draft);
  // The one refund command outside the in-order lane, so a draft read or an acknowledgement sent
  // right after it may run before it ends.
  table.concurrent("pos_record_refund", refunds::record_refund, "payload");
  table.in_order("pos_ack_refund", refunds::ack_refund, "id");

  // Cashier activity
  table.in_order("pos_audit_cart", activity::audit_cart, "next", "basket", "expectedRevision", "eventId",
                 "previousBasket");
  table.in_order("pos_activity_recover", activity::activity_recover);
  table.in_order("pos_activity_departure", activity::activity_departure);
  table.in_order("pos_activity_print", activity::activity_print, "saleId", "requestId");
  table.in_order("pos_activity_report", activity::activity_report, "session", "page");
  table.in_order("pos_activity_review", activity::activity_review, "requestId", "session", "reason");

  // The counter group
  table.concurrent("pos_lan_host", lan::host_lan_coordinator, "registerId");
  // Every command of this group is concurrent, so a slow peer occupies one thread of that pool and
  // no single-thread lane.
  table.concurrent("pos_lan_invite", lan::invite_lan_counter);
  table.concurrent("pos_lan_join", lan::join_lan_coordinator, "pairingCode", "registerId");
  table.concurrent("pos_lan_status", lan::lan_status);
  table.concurrent("pos_lan_stock", mesh::read_counter_stock, "since");

  // Sync
  table.concurrent("pos_sync_outbox", sync::run_outbox_sync);
  table.concurrent("pos_refresh_management_cache", sync::refresh_management_cache);
  // Does not queue behind a running pos_sync_outbox, which is on the concurrent lane.
  table.in_order("pos_outbox_status", sync::outbox_status);
  table.in_order("pos_sync_debug_snapshot", sync::sync_debug_snapshot);
  table.in_order("pos_mark_books_gap_dealt_with", sync::mark_books_gap_dealt_with);
  table.in_order("pos_go_on_without_lost_sales", sync::go_on_without_the_lost_sales);
  table.in_order("pos_retry_sync_conflicts", sync::retry_sync_conflicts, "ids");
  table.in_order("pos_archive_sync_conflicts", sync::archive_receipt_conflicts, "ids", "reason", "restore",
                 "confirmed");
  table.in_order("pos_resolve_sync_conflict", sync::resolve_sync_conflict, "input");
  table.concurrent("pos_list_lost_counters", sync::list_lost_counters);
  table.concurrent("pos_settle_lost_counter", sync::settle_lost_counter, "nodeId", "reason", "confirmed");
  table.in_order("pos_enqueue_sync", sync::enqueue_sync, "input");
  table.in_order("pos_list_sync_queue", sync::list_sync_queue, "status");
  table.in_order("pos_mark_sync_failed", sync::mark_sync_failed, "input");
  // Success and failure marks share a lane and are applied in the order in which they were sent.
  table.in_order("pos_mark_sync_success", sync::mark_sync_success, "input");
  table.in_order("pos_read_sync_cursor", sync::read_sync_cursor, "module");
  table.in_order("pos_write_sync_cursor", sync::write_sync_cursor, "input");
  table.in_order("pos_enqueue_mutation", journal::enqueue_mutation, "input");

  // Online orders
  table.online_orders("pos_pull_online_orders", orders::pull_online_orders, "input");
  // The commands of this group share one thread: a count sent after a pull waits for it, and a
  // pull that hangs holds up this group but not sales.
  table.online_orders("pos_count_new_online_orders", orders::count_new_online_orders);
  table.online_orders("pos_list_local_online_orders", orders::list_local_online_orders);
  table.online_orders("pos_adjust_online_order_item", orders::adjust_online_order_item, "input");
  table.online_orders("pos_update_online_order_status", orders::update_online_order_status, "input");

  // Management
  table.concurrent("pos_pharmacy_operation", management::run_pharmacy_operation, "operation", "productId",
                   "payload");

  // Updates
  table.concurrent("pos_update_status", updates::update_status_command);
  table.concurrent("pos_check_update", updates::check_update_command);
  table.concurrent("pos_install_update", updates::install_update_command, "approved");

  // The keys are views of the literals above, so they stay valid when the table is moved.
  return table;
}

}  // namespace pos::app
