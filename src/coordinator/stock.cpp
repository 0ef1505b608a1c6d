/*
 * Keeps the stock rows of a coordinator store and works out what is left of them. Sales do not
 * lower a row's quantity here; reads subtract the claims of requests that are not cancelled, so
 * clearing claims and replacing quantities belong together in one transaction. Seeding checks rows
 * fully and opens its own transaction, whereas `replace_stock` checks quantities only and relies
 * on its caller's.
 */
#include "coordinator/stock.h"

#include <algorithm>
#include <set>

#include "base/time.h"
#include "coordinator/store.h"

namespace pos::coordinator {
namespace {

// Offline sales are kept even beyond the stock, so claims may add up past any row. They are added as reals,
// which cannot overflow and are exact up to 2^53, and what is taken off is capped at twice the largest
// quantity, so that every row reads back as an integer.
const std::string kSelectClaimable =
    "SELECT s.product_id,s.batch_id,CAST(s.quantity-MIN((SELECT TOTAL(c.quantity) FROM coordinator_claims c "
    "JOIN coordinator_requests r ON r.request_id=c.request_id WHERE c.product_id=s.product_id "
    "AND c.batch_id=s.batch_id AND r.state<>'CANCELLED')," +
    std::to_string(2 * kMaxStockQuantity) +
    ") AS INTEGER),s.expiry_date,s.batch_required FROM coordinator_stock s ";
// SQLite sorts NULL first, so stock without an expiry date leads. The batch id settles equal
// dates, which gives every replica the same order.
const std::string kSellingOrder = " ORDER BY s.expiry_date,s.batch_id";

const std::string kInsert =
    "INSERT INTO coordinator_stock(product_id,batch_id,quantity,expiry_date,batch_required) VALUES(?1,?2,?3,?4,?5)";
// Must stand below `kInsert`, as strings in one file are initialized from top to bottom.
const std::string kUpsert = kInsert +
                            " ON CONFLICT(product_id,batch_id) DO UPDATE SET quantity=excluded.quantity,"
                            "expiry_date=excluded.expiry_date,batch_required=excluded.batch_required";

bool is_stock_quantity(std::int64_t quantity) {
  return quantity >= 0 && quantity <= kMaxStockQuantity;
}

// The column numbers follow the order in `kSelectClaimable`; change both together.
StockRow read_row(const db::Row& row) {
  return {row.text(0), row.text(1), row.integer(2), row.optional_text(3), row.boolean(4)};
}

std::vector<StockRow> read_available(db::Statement rows) {
  std::vector<StockRow> stock;
  for (const auto& row : rows) {
    stock.push_back(read_row(row));
    // Offline sales can claim more than a row holds: 5 with 7 claimed reads as -2 and is listed as
    // 0.
    stock.back().quantity = std::max<std::int64_t>(stock.back().quantity, 0);
  }
  return stock;
}

void write_row(db::Connection& store, std::string_view statement, const StockRow& row) {
  store.run(statement, row.product_id, row.batch_id, row.quantity, row.expiry_date, row.batch_required);
}

void validate_seed_row(const StockRow& row) {
  validate_stock_ids(row.product_id, row.batch_id);
  // A row that requires a batch needs both an id and an expiry date, while other rows may lack
  // either.
  const bool names_its_batch = !row.batch_id.empty() && row.expiry_date;
  require(is_stock_quantity(row.quantity) && (!row.batch_required || names_its_batch),
          "INVALID_AUTHORITY_STOCK");
  require(!row.expiry_date || parse_date(*row.expiry_date), "INVALID_EXPIRY_DATE");
}

}  // namespace

void seed_authority_stock(db::Connection& store, const Scope& scope, const std::vector<StockRow>& rows) {
  require(!rows.empty(), "EMPTY_AUTHORITY_SNAPSHOT");
  auto transaction = begin_write(store);
  check_coordinator_scope(store, scope);
  require(!is_initialized(store), "AUTHORITY_ALREADY_INITIALIZED");
  // The views point into `rows`, which outlives the set.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const auto& row : rows) {
    validate_seed_row(row);
    // The first row for a batch may overwrite one that an offline sale left. Using the upsert for
    // a repeat as well would let the last of two contradicting rows win unnoticed.
    const bool is_first = seen.emplace(row.product_id, row.batch_id).second;
    write_row(store, is_first ? kUpsert : kInsert, row);  // a repeated row fails on the primary key
  }
  store.run("UPDATE coordinator_scope SET initialized=1 WHERE id=1");
  transaction.commit();
}

void replace_stock(db::Connection& store, const std::vector<StockRow>& rows) {
  // Rows are set to 0 and not deleted, so those missing from `rows` keep their batch and expiry
  // date. A bad quantity further down throws after this write, so the caller's transaction has to
  // undo it.
  store.run("UPDATE coordinator_stock SET quantity=0");
  for (const auto& row : rows) {
    require(is_stock_quantity(row.quantity), "Invalid stock snapshot");
    write_row(store, kUpsert, row);
  }
}

bool stock_is_exactly(db::Connection& store, const std::vector<StockRow>& rows) {
  if (store.has_row("SELECT 1 FROM coordinator_claims")) return false;
  std::set<std::pair<std::string_view, std::string_view>> in_stock;
  for (const auto& row : rows) {
    // Without claims the claimable quantity is the stored one. The whole row is compared, so a
    // different expiry date counts as a change, and so does a missing row.
    if (find_claimable_row(store, {row.product_id, row.batch_id}) != row) return false;
    if (row.quantity > 0) in_stock.emplace(row.product_id, row.batch_id);
  }
  // Finds stock that `rows` leaves out and a replacement would set to 0: with milk 5 and bread 4
  // stored and only milk given, 1 is not 2.
  return std::ssize(in_stock) ==
         store.value<std::int64_t>("SELECT COUNT(*) FROM coordinator_stock WHERE quantity>0");
}

std::vector<StockRow> list_available_coordinator_stock(db::Connection& store) {
  return read_available(store.query(kSelectClaimable + kSellingOrder));
}

std::vector<StockRow> list_available_product_stock(db::Connection& store, std::string_view product_id) {
  return read_available(store.query(kSelectClaimable + "WHERE s.product_id=?1" + kSellingOrder, product_id));
}

// Returns the balance without the floor of the lists, so a caller can see by how much a row is
// oversold. Empty when the store has no such row, which differs from a row at 0.
std::optional<StockRow> find_claimable_row(db::Connection& store, const RequestedStock& line) {
  auto row = store.query(kSelectClaimable + "WHERE s.product_id=?1 AND s.batch_id=?2", line.product_id,
                         line.batch_id);
  return row.next() ? std::optional(read_row(row)) : std::nullopt;
}

}  // namespace pos::coordinator
