/*
 * Answers from the store which sales are still open, and drops the claims of the rest. An outbox
 * row is open while it is unacknowledged and not set aside; a request in state AUTHORIZED counts
 * as well, except in the lists, which take only licensed outbox sales.
 */
#include "coordinator/open_sales.h"

namespace pos::coordinator {
namespace {

// IS NOT also holds for a null conflict, where <> would yield null and lose every sale without a
// refusal. Users must bind kSetAside as ?1. A sale whose JSON lacks the licensed key yields null
// and is left out.
constexpr std::string_view kLicensedOpen =
    "acknowledged=0 AND conflict IS NOT ?1 AND json_extract(sale_json,'$.licensed')";

}  // namespace

bool has_open_sales(CoordinatorState& state) {
  return state.store.has_row("SELECT 1 FROM coordinator_outbox WHERE acknowledged=0 AND conflict IS NOT ?1",
                             kSetAside) ||
         state.store.has_row("SELECT 1 FROM coordinator_requests WHERE state='AUTHORIZED'");
}

void release_claims_of_closed_sales(CoordinatorState& state) {
  // The two subqueries repeat the conditions of has_open_sales; if they drift apart, a sale that
  // counts as open could lose its claims.
  state.store.run(
      "DELETE FROM coordinator_claims WHERE request_id NOT IN (SELECT request_id FROM coordinator_outbox WHERE "
      "acknowledged=0 AND conflict IS NOT ?1) AND request_id NOT IN (SELECT request_id FROM "
      "coordinator_requests WHERE state='AUTHORIZED')",
      kSetAside);
}

std::vector<std::string> list_open_sales_of(CoordinatorState& state, std::string_view device_id) {
  return state.store.values<std::string>(
      std::string(
          "SELECT request_id FROM coordinator_outbox JOIN coordinator_requests USING(request_id) WHERE ") +
          std::string(kLicensedOpen) + " AND device_id=?2",
      kSetAside, device_id);
}

std::vector<LicensedSale> list_licensed_open_sales(CoordinatorState& state) {
  std::vector<LicensedSale> sales;
  // Both joined tables have a rowid, so the order names the outbox's.
  for (const auto& row : state.store.query(
           std::string(
               "SELECT request_id,device_id,created_at,CAST(strftime('%s',created_at) AS INTEGER)*1000,"
               "json_extract(sale_json,'$.reply.result.receiptNo'),"
               "json_extract(sale_json,'$.reply.input.totals.grandTotal'),conflict "
               "FROM coordinator_outbox JOIN coordinator_requests USING(request_id) WHERE ") +
               std::string(kLicensedOpen) + " ORDER BY coordinator_outbox.rowid",
           kSetAside)) {
    // The numbers are positions in the select list above and must move with it. A sale without a
    // receipt number or total is still listed, with an empty text or 0.
    sales.push_back({.request_id = row.text(0),
                     .device_id = row.text(1),
                     .receipt_no = row.optional_text(4).value_or(""),
                     .sold_at = row.text(2),
                     .amount = row.optional_real(5).value_or(0),
                     .conflict = row.optional_text(6)});
  }
  return sales;
}

std::vector<LicensedSale> list_licensed_open_sales_of(CoordinatorState& state, std::string_view device_id) {
  auto sales = list_licensed_open_sales(state);
  // Filtering the full list keeps its order.
  std::erase_if(sales, [&](const LicensedSale& sale) { return sale.device_id != device_id; });
  return sales;
}

}  // namespace pos::coordinator
