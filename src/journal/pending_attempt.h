// The one sale that has been submitted to the counter mesh and whose outcome is not stored yet. While it
// exists the cart is frozen, and the sale is finished under the same request id, never billed twice.
#pragma once

#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::journal {

struct PendingSaleAttempt {
  std::string request_id;
  // {input: the sale, origin: the user who first submitted it, runtime: the runtime record at that moment}
  Json payload;
};

std::optional<PendingSaleAttempt> read_mesh_attempt(db::Connection& db);

// Records the attempt, or finds it again, in a transaction of its own; returns the user to submit as.
// Refuses a cart that is not the saved one, an input that is not the one authorised under the id, and any
// other sale while one is pending.
std::string store_mesh_attempt(db::Connection& db, const std::string& request_id,
                               const pricing::CompleteSaleInput& input, const std::string& user_id);

void remove_mesh_attempt(db::Connection& db, std::string_view request_id);

// Frees the cart of a sale refused because the shop holds another sale under its id. Nothing of this one was
// claimed, so the id binds nothing here any more: the cart may be handed over or changed, and sold anew.
void give_up_taken_id(db::Connection& db, std::string_view request_id);

// The runtime record that the page must show while a sale is pending; none when no sale is.
std::optional<Json> build_sale_recovery(db::Connection& db);

}  // namespace pos::journal
