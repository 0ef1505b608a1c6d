// Checks a counter's sale, chooses its batches and gives it its receipt number. Nothing here writes.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "coordinator/command.h"
#include "db/connection.h"
#include "pricing/sale.h"

namespace pos::coordinator {

// The SaleReply that was already confirmed for this request.
struct Replay {
  Json reply;
};

// A repeated call, or the sale to claim and confirm. Its canonical record holds "reply" and "stock".
using CounterSaleOutcome = std::variant<Replay, Sale>;

// Checks the lines against the catalogue, which may be the store's own connection. Throws SaleRefusal.
CounterSaleOutcome validate_counter_sale(db::Connection& store, db::Connection& catalog,
                                         const Principal& principal, const pricing::SaleCall& call,
                                         const std::string& day);

// The same, but checks the lines against their own saved snapshots, so that every replica agrees.
CounterSaleOutcome validate_replica_counter_sale(db::Connection& store, const Principal& principal,
                                                 const pricing::SaleCall& call, const std::string& day);

// The answer to a copy of a sale that the cloud booked and the state has forgotten since. It claims nothing,
// as the log answers such a copy; its batches are those that today's stock would give it, or else those sent.
Replay replay_forgotten_sale(db::Connection& store, const Principal& principal, const pricing::SaleCall& call,
                             const std::string& day);

// Depends on the request id alone, so a repeated call gets the same number.
std::string coordinator_receipt_number(std::string_view request_id);

}  // namespace pos::coordinator
