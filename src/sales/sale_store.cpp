/*
 * Stores a completed sale across its tables and reads its result back. One routine, write_sale,
 * serves both the trial run and the real storing, so a failure in any of its steps shows up in the
 * trial as well. It opens no transaction itself; its two callers do, and only
 * record_completed_sale commits.
 */
#include "sales/sale_store.h"

#include <algorithm>

#include "activity/sale_events.h"
#include "base/uuid.h"
#include "db/device.h"
#include "journal/sale_ledger.h"
#include "pricing/line_totals.h"
#include "refunds/basis.h"

namespace pos::sales {
namespace {

// The sale id also serves as idempotency key and local id, so a repeated insert is ignored. The
// whole input is kept in receipt_json, from which read_stored_sale_result later rebuilds the batch
// allocations.
void insert_sale(db::Connection& db, const pricing::SaleReply& reply) {
  const auto& sale = reply.input;
  db.run(
      "INSERT OR IGNORE INTO sales(id,idempotency_key,local_id,sale_number,register_id,session_id,cashier,counter,"
      "payment_method,subtotal,discount_total,tax_amount,grand_total,cash_received,change_due,customer_name,"
      "customer_phone,receipt_json,device_id,completed_at) "
      "VALUES(?1,?1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,CURRENT_TIMESTAMP)",
      reply.result.sale_id, reply.result.receipt_no, sale.register_id, sale.session_id, sale.cashier,
      sale.counter, sale.payment_method, sale.totals.subtotal, sale.totals.discount_total,
      sale.totals.tax_amount, sale.totals.grand_total, sale.cash_received, sale.change, sale.customer_name,
      sale.customer_phone, pricing::sale_input_text(sale), db::ensure_device_id(db));
}

// The line discount is per unit and cannot push the price below zero: 10 less 12 gives 0. A single
// payment row covers the grand total.
void insert_lines_and_payment(db::Connection& db, const pricing::CompleteSaleInput& sale,
                              std::string_view sale_id) {
  for (const auto& line : sale.items) {
    db.run(
        "INSERT INTO sale_items(id,sale_id,product_id,product_name,sku_snapshot,quantity,unit_price,"
        "discount_amount,final_unit_price,line_total) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)",
        new_uuid(), sale_id, line.product_id, line.name, line.sku, line.quantity, line.unit_price,
        line.discount_amount, std::max(0.0, line.unit_price - line.discount_amount),
        pricing::sale_line_total(line));
  }
  db.run("INSERT INTO payments(id,sale_id,method,amount) VALUES(?1,?2,?3,?4)", new_uuid(), sale_id,
         sale.payment_method, sale.totals.grand_total);
}

void write_sale(db::Connection& db, const pricing::SaleReply& reply) {
  const auto& sale_id = reply.result.sale_id;
  insert_sale(db, reply);
  // Lines get new ids on each insert, so the table could not recognise a repeat by them; existing
  // lines are the sign that this part is done. The refund basis is given only the sale id and
  // therefore follows the lines. The two calls after this block run on a repeat too.
  if (!db.has_row("SELECT 1 FROM sale_items WHERE sale_id=?1", sale_id)) {
    insert_lines_and_payment(db, reply.input, sale_id);
    refunds::record_refund_basis(db, sale_id);
  }
  activity::record_sale_completion_activity(db, reply.input, sale_id);
  journal::record_sale_receipt(db, reply);
}

}  // namespace

void check_sale_can_be_stored(db::Connection& db, const pricing::CompleteSaleInput& input,
                              const std::string& sale_id) {
  // Never committing is the point: the transaction is undone when it goes out of scope. The caller
  // must not be in a transaction already, since SQLite cannot nest them.
  const auto never_committed = db.begin_immediate();
  write_sale(db, {.input = input, .result = {.sale_id = sale_id}});
}

void record_completed_sale(db::Connection& db, const pricing::SaleReply& reply) {
  // Inside a caller's transaction a savepoint keeps the sale all or nothing, but it lasts only if
  // the caller commits as well.
  auto transaction = db.in_transaction() ? db.savepoint() : db.begin_immediate();
  write_sale(db, reply);
  transaction.commit();
}

std::optional<pricing::CompleteSaleResult> read_stored_sale_result(db::Connection& db,
                                                                   const std::string& sale_id) {
  // The sync state is read from the row at each call, so the same sale can answer differently once
  // it is SYNCED.
  auto row = db.query("SELECT sale_number,sync_state,receipt_json FROM sales WHERE id=?1", sale_id);
  if (!row.next()) return std::nullopt;
  const auto sale = from_json_text<pricing::CompleteSaleInput>(row.text(2));
  const auto sync_state = row.text(1);
  return pricing::CompleteSaleResult{sale_id, row.text(0), sync_state, sync_state == "SYNCED",
                                     pricing::batch_allocations_of(sale)};
}

}  // namespace pos::sales
