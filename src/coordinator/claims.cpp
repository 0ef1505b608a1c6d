/*
 * Records a sale in SQL tables in two steps: a request row with one claim row for each stock line,
 * then an outbox row with the canonical text. Claiming and confirming both validate the request,
 * open a write transaction, check the principal and look the request up by id, so a repeat is
 * recognised before anything is written. A request goes from AUTHORIZED to CONFIRMED, and a
 * CANCELLED one is refused at either step. The fingerprint stored with the request ties the two
 * steps together, as confirmation accepts only the request that was claimed.
 */
#include "coordinator/claims.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "base/bytes.h"
#include "base/text.h"
#include "base/time.h"
#include "coordinator/refusal.h"
#include "coordinator/stock.h"
#include "coordinator/store.h"

namespace pos::coordinator {
namespace {

constexpr std::size_t kMaxStockLines = 500;
constexpr std::size_t kMaxSaleTextBytes = 262'144;

// Takes a copy, so the request keeps its own line order while comparisons and hashes use the
// sorted one.
std::vector<RequestedStock> sorted(std::vector<RequestedStock> lines) {
  std::ranges::sort(lines);
  return lines;
}

// The state of this very request, or none when its id is new.
std::optional<std::string> find_request_state(db::Connection& store, const Principal& principal,
                                              const SaleRequest& request, std::string_view fingerprint) {
  auto row = store.query(
      "SELECT device_id,register_id,fingerprint,state FROM coordinator_requests WHERE request_id=?1",
      request.request_id);
  if (!row.next()) return std::nullopt;
  // An id that is known but came from another device or register, or with other content, is a
  // conflict and not a repeat.
  if (row.text(0) != principal.device_id || row.text(1) != principal.register_id ||
      row.text(2) != fingerprint) {
    throw IdempotencyConflict();
  }
  // A cancelled id stays unusable: claiming it again fails here too, instead of reviving it.
  require(row.text(3) != "CANCELLED", "REQUEST_CANCELLED");
  return row.text(3);
}

void check_claimable(db::Connection& store, const RequestedStock& line, std::string_view day) {
  const auto row = required(find_claimable_row(store, line), "STOCK_NOT_MANAGED_BY_COORDINATOR");
  require(!row.is_expired_on(day), "BATCH_EXPIRED");
  // Asking for all that is left passes: 2 of 2 is accepted, while 3 of 2 fails with "available 2,
  // requested 3".
  if (row.quantity < line.quantity) {
    throw Error(fmt::format("INSUFFICIENT_COORDINATOR_STOCK: available {}, requested {}", row.quantity,
                            line.quantity));
  }
}

// The record's text, once it proves to belong to the request.
std::string verified_sale_text(const SaleRequest& request, const Json& canonical) {
  require(canonical.contains("stock"), "SALE_STOCK_MISSING");
  const auto stock = from_json<std::vector<RequestedStock>>(canonical["stock"]);
  // Compared before the hash, so a record with other stock gets the more precise error. Line order
  // does not matter here.
  require(sorted(stock) == sorted(request.stock), "SALE_STOCK_MISMATCH");
  std::string text = canonical.dump();
  // The limit counts bytes, and a text that is too long gives the same error as a wrong hash. The
  // text returned is the very one that was hashed, so the outbox holds what the fingerprint
  // covers.
  require(text.size() <= kMaxSaleTextBytes && sha256_hex(text) == ascii_lower(request.sale_fingerprint),
          "SALE_FINGERPRINT_MISMATCH");
  return text;
}

// Dates compare as year-first text. The comparison is strict, so a batch that expires on `day`
// itself can still be confirmed, and a NULL expiry never matches.
bool claims_expired_batch(db::Connection& store, std::string_view request_id, std::string_view day) {
  return store.has_row(
      "SELECT 1 FROM coordinator_claims c JOIN coordinator_stock s USING(product_id,batch_id) "
      "WHERE c.request_id=?1 AND s.expiry_date<?2",
      request_id, day);
}

}  // namespace

std::string validate_sale_request(const SaleRequest& request) {
  validate_coordinator_id(request.request_id);
  // Lower case first, so that the same hash sent in upper case leads to the same request
  // fingerprint.
  const std::string fingerprint = ascii_lower(request.sale_fingerprint);
  require(fingerprint.size() == 64 && is_lower_hex(fingerprint) && !request.stock.empty() &&
              request.stock.size() <= kMaxStockLines,
          "INVALID_SALE_REQUEST");
  // The views point into `request.stock`, which outlives the set.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const auto& line : request.stock) {
    validate_stock_ids(line.product_id, line.batch_id);
    // The pair of product and batch must be new: one product may appear with two batches, but not
    // twice with the same one. Claiming relies on this when it checks each line on its own.
    require(line.quantity >= 1 && line.quantity <= kMaxStockQuantity &&
                seen.emplace(line.product_id, line.batch_id).second,
            "INVALID_OR_DUPLICATE_STOCK_LINE");
  }
  // Covers both the sale's hash and its stock, sorted, so a repeat with reordered lines is still
  // the same request.
  return sha256_hex(fmt::format(R"(["{}",{}])", fingerprint, to_json_text(sorted(request.stock))));
}

std::string sale_fingerprint(const Json& canonical) {
  return sha256_hex(canonical.dump());
}

SaleAuthorization claim_coordinator_stock(db::Connection& store, const Principal& principal,
                                          const SaleRequest& request, std::string_view day) {
  const std::string fingerprint = validate_sale_request(request);
  auto transaction = begin_write(store);
  check_coordinator_principal(store, principal);
  require(is_initialized(store), "COORDINATOR_NOT_INITIALIZED");
  // A repeat skips the stock checks below, so it gets its state back even when the batch has since
  // expired or sold out. That state may already be CONFIRMED.
  const auto earlier_state = find_request_state(store, principal, request, fingerprint);
  if (!earlier_state) {
    // All lines are checked before the first write. As no two lines share a product and batch,
    // none can use up what another was checked against.
    for (const auto& line : request.stock) check_claimable(store, line, day);
    insert_request(store, principal, request, "AUTHORIZED");
    transaction.commit();
  }
  return {request.request_id, principal.scope.authority_id, earlier_state.value_or("AUTHORIZED")};
}

void confirm_coordinator_sale(db::Connection& store, const Principal& principal, const SaleRequest& request,
                              const Json& canonical, std::string_view day) {
  const std::string fingerprint = validate_sale_request(request);
  const std::string sale_text = verified_sale_text(request, canonical);
  auto transaction = begin_write(store);
  check_coordinator_principal(store, principal);
  // Confirmation never creates a request: an id that was not claimed is refused.
  const auto state =
      required(find_request_state(store, principal, request, fingerprint), "REQUEST_NOT_AUTHORIZED");
  // A confirmed request skips the expiry check, so repeating the confirmation on a later day still
  // succeeds.
  require(state == "CONFIRMED" || !claims_expired_batch(store, request.request_id, day),
          "BATCH_EXPIRED_BEFORE_CONFIRMATION");
  // A receipt number that is taken must fail: skipping the row would confirm a sale that is never uploaded.
  if (!outbox_holds(store, request.request_id)) {
    store.run("INSERT INTO coordinator_outbox(request_id,sale_json) VALUES(?1,?2)", request.request_id,
              sale_text);
  }
  store.run("UPDATE coordinator_requests SET state='CONFIRMED' WHERE request_id=?1", request.request_id);
  transaction.commit();
}

void claim_and_confirm_sale(db::Connection& store, const Sale& sale) {
  // Checked outside `refusing_sale`, so a malformed day is not reported as a refusal of the sale.
  require(parse_date(sale.day).has_value(), "the business day is not a calendar date");
  // Both steps open and commit transactions of their own inside this one, so those must nest: the
  // claim may become final only with the commit at the end.
  auto transaction = begin_write(store);
  refusing_sale([&] {
    claim_coordinator_stock(store, sale.principal, sale.request, sale.day);
    confirm_coordinator_sale(store, sale.principal, sale.request, sale.canonical, sale.day);
  });
  transaction.commit();
}

std::optional<Json> find_confirmed_reply(db::Connection& store, const Principal& principal,
                                         std::string_view request_id, std::string_view input_hash) {
  // The join needs an outbox row, so a request that is claimed but not yet confirmed is not found.
  auto row = store.query(
      "SELECT r.device_id,o.sale_json FROM coordinator_requests r JOIN coordinator_outbox o USING(request_id) "
      "WHERE request_id=?1",
      request_id);
  if (!row.next()) return std::nullopt;
  Json reply = row.parsed_json(1)["reply"];
  if (row.text(0) != principal.device_id || reply["inputHash"] != Json(input_hash))
    throw IdempotencyConflict();
  return reply;
}

void insert_request(db::Connection& store, const Principal& principal, const SaleRequest& request,
                    std::string_view state) {
  // The fingerprint is computed by `validate_sale_request`, so a malformed request throws here
  // before any row is written.
  store.run(
      "INSERT INTO coordinator_requests(request_id,device_id,register_id,fingerprint,state) VALUES(?1,?2,?3,?4,?5)",
      request.request_id, principal.device_id, principal.register_id, validate_sale_request(request), state);
  for (const auto& line : request.stock) {
    // Names no columns, so it depends on the table having exactly these four in this order.
    store.run("INSERT INTO coordinator_claims VALUES(?1,?2,?3,?4)", request.request_id, line.product_id,
              line.batch_id, line.quantity);
  }
}

}  // namespace pos::coordinator
