// Cloud calls under the identity of the cashier who acted, whoever is signed in by now.
#pragma once

#include <optional>
#include <string>

#include "auth/token_store.h"

namespace pos::auth {

struct Cashier {
  std::string merchant_id;
  std::string actor_id;
};

struct CashierReply {
  int status = 0;
  Json body;

  bool ok() const { return status >= 200 && status <= 299; }
};

// Returns the answer of any status; after a 401 it renews the cashier's tokens and asks once more. "GET"
// sends no body, and any method but that and "PATCH" is a POST. The connection must not be in a transaction.
CashierReply call_api_as_cashier(const AppState& state, db::Connection& db, const Cashier& cashier,
                                 std::string_view method, std::string_view path, const Json& body = Json());

// Whether a store's bootstrap declares a feature of cashier activity, such as "refundReceiptV1".
bool has_activity_capability(const Json& bootstrap, std::string_view flag);

// The bootstrap of the register's store, fetched as the cashier. Fails unless the cloud takes activity.
Json probe_activity_capabilities(const AppState& state, db::Connection& db, const Cashier& cashier,
                                 std::string_view register_id);

// The access token of the cashier named by {merchantId, id}, just proven against the cloud.
std::string original_cashier_token(const AppState& state, const Json& identity, std::string_view register_id);

// The saved access token of the cashier who began the sale's activity session; none when it names none.
std::optional<std::string> sale_cashier_token(const AppState& state, const Json& sale);

}  // namespace pos::auth
