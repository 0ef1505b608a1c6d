// JSON documents that survive a restart. The one under "current" is the counter's runtime record: the cart,
// the screen, the register session and the held carts.
#pragma once

#include "db/connection.h"

namespace pos::journal {

inline constexpr std::string_view kCurrentRecord = "current";

// None without a row; stored text that is not JSON is a JsonError.
std::optional<Json> read_runtime_state_entry(db::Connection& db, std::string_view key);
void write_runtime_state_entry(db::Connection& db, std::string_view key, const Json& value);

// The cloud's reply to a refund that was recorded online; null for any other, or when it is unreadable.
Json read_confirmed_refund(db::Connection& db, const std::string& refund_id);
void write_confirmed_refund(db::Connection& db, const std::string& refund_id, const Json& reply);

// The record's `recoveryRevision`; 0 when that is not a whole number of at least 0.
std::uint64_t revision_of(const Json& record);

bool has_lines(const Json& cart);

// Whether the cart's attempt is a stored sale: the page had not yet put an empty cart in its place, as after
// a power cut that came just after the sale.
bool was_sold(db::Connection& db, const Json& cart);
// A cart that a cashier is still working on.
bool has_unsold_lines(db::Connection& db, const Json& cart);

// Refuses a cart that is neither an object nor null.
void check_cart_shape(const Json& cart);
// The same for a runtime record and its current sale.
void check_record_shape(const Json& record);

}  // namespace pos::journal
