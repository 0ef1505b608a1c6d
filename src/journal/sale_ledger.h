// Every sale leaves two records: its intent, when it is authorised, and its receipt envelope, when it is
// stored. The envelope is what the cloud receives.
#pragma once

#include "db/app_state.h"
#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::journal {

// The hash of the input to which this request id is bound, once it has been authorised.
std::optional<std::string> read_sale_intent_hash(db::Connection& db, std::string_view request_id);
bool has_sale_intent(db::Connection& db, const std::optional<std::string>& request_id);

// Binds the request id to the input, now, in the name of the signed-in user. An earlier input gives way only
// while no coordinator can hold a sale under the id; otherwise it stays, and this is
// IDEMPOTENCY_KEY_CONFLICT.
void insert_sale_intent(db::Connection& db, std::string_view request_id, std::string_view input_hash);

// Binds the id again, in the name of the cashier who made the sale, to a sale that the shop's log confirmed
// here after the database lost its binding. An existing binding stays.
void restore_sale_intent(db::Connection& db, std::string_view request_id, std::string_view input_hash,
                         std::string_view origin_user_id, std::int64_t completed_at);

// Whether a coordinator may hold a sale under this id: one is on its way, or stored. Otherwise none ever left
// this counter (it stopped before sending), or it was refused with nothing claimed.
bool may_be_with_coordinator(db::Connection& db, std::string_view request_id);

// Unbinds the id of a sale that no coordinator has seen, so that its cart can be changed and then sold.
void withdraw_sale_intent(db::Connection& db, std::string_view request_id);

// A sale input's value form as the cloud takes it: keyed, placed in its store, its lines pruned.
Json cloud_sale_document(Json input, std::string_view sale_id, const Json& store_id);

// Writes the sale's envelope inside the transaction that stores the sale; once, and only if it has an intent.
void record_sale_receipt(db::Connection& db, const pricing::SaleReply& reply);

// A receipt's conflict when the cloud answered it with another sale that it booked under the same key. The
// cloud will never book this one under it, so nothing waits for it: the owner settles it.
inline constexpr std::string_view kAnotherSalesBooking =
    "The cloud holds another sale under this sale's id; original receipt retained";

// The cloud's id of a sale; none until the sale is synced.
std::optional<std::string> synced_sale_server_id(db::Connection& db, std::string_view sale_id);

}  // namespace pos::journal
