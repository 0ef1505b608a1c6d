// A sale's two steps in the store: claiming its stock, and confirming it with its canonical record.
// Both answer a repeated request without changing anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "coordinator/command.h"
#include "db/connection.h"

namespace pos::coordinator {

struct SaleAuthorization {
  std::string request_id;
  std::string authority_id;
  std::string state;
};

// Checks a request and returns its fingerprint, which ignores the order of the lines.
std::string validate_sale_request(const SaleRequest& request);

// The SHA-256 of a canonical sale's text.
std::string sale_fingerprint(const Json& canonical);

SaleAuthorization claim_coordinator_stock(db::Connection& store, const Principal& principal,
                                          const SaleRequest& request, std::string_view day);

// Puts a claimed sale into the outbox, once its record proves to be the one that was claimed for.
void confirm_coordinator_sale(db::Connection& store, const Principal& principal, const SaleRequest& request,
                              const Json& canonical, std::string_view day);

// Both steps, together or not at all: a claim without its sale would hold its stock for good.
void claim_and_confirm_sale(db::Connection& store, const Sale& sale);

// The stored reply of a confirmed request. One that another device or input confirmed is a conflict.
std::optional<Json> find_confirmed_reply(db::Connection& store, const Principal& principal,
                                         std::string_view request_id, std::string_view input_hash);

// Writes a request in the given state, with a claim for each of its lines. Checks nothing.
void insert_request(db::Connection& store, const Principal& principal, const SaleRequest& request,
                    std::string_view state);

}  // namespace pos::coordinator
