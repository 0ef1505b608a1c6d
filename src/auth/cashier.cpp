/*
 * Calls the cloud with the saved tokens of the cashier who acted, not those of the current
 * session. A request loads that cashier's authorization, sends it, and after a 401 renews the
 * tokens under the shared session lock and sends once more. Error texts tell the operator that
 * activity stays queued, since a failed call here removes none of it. The probe builds on this
 * path, and the token getters read the same saved authorization.
 */
#include "auth/cashier.h"

#include "auth/tokens.h"

namespace pos::auth {
namespace {

constexpr std::string_view kAuthorizationMissing = "Original cashier authorization missing.";

Json load_authorization(db::Connection& db, const Cashier& cashier) {
  return load_cashier_authorization(db, cashier.merchant_id, cashier.actor_id);
}

std::string access_token_of(const Json& authorization) {
  return required(authorization["accessToken"].as_string(), kAuthorizationMissing);
}

CashierReply send(const AppState& state, api::Request request, const std::string& token) {
  request.token = token;
  net::HttpResponse response;
  try {
    response = api::shared_http_client().send(api::to_http_request(state, request));
  } catch (const net::TransportError&) {
    throw Error("Activity remains queued. Connection unavailable.");
  } catch (const Error&) {
    throw Error("Activity connection unavailable.");
  }
  // An unreadable body is an error whatever the status, so a 401 whose body is not JSON never
  // reaches the renewal.
  return {response.status,
          required(Json::try_parse(response.body), "Activity remains queued. Invalid server response.")};
}

// The order of the candidates is their priority, and null or missing values are passed over.
std::string first_token(std::initializer_list<Json> candidates) {
  for (const auto& candidate : candidates) {
    if (candidate.is_string()) return candidate.text();
  }
  throw Error("Cashier authorization renewal incomplete.");
}

// Returns the access token to use in place of the refused authorization's.
std::string renew(const AppState& state, db::Connection& db, const Cashier& cashier, const Json& refused) {
  const std::lock_guard lock(session_token_lock());
  // Another thread may have renewed the pair while this one waited for the lock. If the saved copy
  // no longer equals the refused one, its token is used and the refresh token is not spent a
  // second time.
  if (const auto saved = load_authorization(db, cashier); saved != refused) return access_token_of(saved);

  const auto& spent = refused["refreshToken"];
  Json reply;
  try {
    reply = request_token_renewal(state, spent);
  } catch (const api::ApiError& failure) {
    // Only a 4xx answer means that the cloud refused the refresh token: a 401 marks the cashier as
    // needing to sign in, while a 503 or a lost connection leaves no mark. The caller gets the
    // same error in either case.
    if (failure.is_http() && failure.status() >= 400 && failure.status() <= 499)
      mark_sign_in_needed(db, cashier.merchant_id, cashier.actor_id, spent.as_string());
    throw Error("Original cashier must sign in again. Saved activity remains queued.");
  }
  // A reply with no new refresh token keeps the spent one; a reply with no access token is an
  // error.
  const TokenPair renewed{first_token({reply["accessToken"], reply["access_token"]}),
                          first_token({reply["refreshToken"], reply["refresh_token"], spent})};
  // Saving happens while the lock is still held, so the next waiting thread finds the new pair.
  store_renewed_tokens(state, db, cashier.merchant_id, cashier.actor_id, spent.as_string(), renewed);
  return renewed.access_token;
}

// The lowest rowid is taken as the session's first event, so a cashier who joined later does not
// change the answer.
Cashier first_cashier_of_session(db::Connection& db, std::string_view session_id) {
  auto row = db.query(
      "SELECT merchant_id,actor_id FROM desktop_activity_events WHERE session_id=?1 ORDER BY rowid LIMIT 1",
      session_id);
  require(row.next(), kAuthorizationMissing);
  return {row.text(0), row.text(1)};
}

}  // namespace

CashierReply call_api_as_cashier(const AppState& state, db::Connection& db, const Cashier& cashier,
                                 std::string_view method, std::string_view path, const Json& body) {
  // The request only points at body, which must outlive both sends; the caller's argument does.
  const api::Request request{.method = method == "GET" || method == "PATCH" ? method : "POST",
                             .path = path,
                             .body = method == "GET" ? nullptr : &body};
  const auto authorization = load_authorization(db, cashier);
  auto reply = send(state, request, access_token_of(authorization));
  if (reply.status != 401) return reply;
  // The second answer is returned whatever its status, so a second 401 goes to the caller and
  // cannot start a loop.
  return send(state, request, renew(state, db, cashier, authorization));
}

bool has_activity_capability(const Json& bootstrap, std::string_view flag) {
  return bootstrap["cashierActivity"][flag] == true;
}

Json probe_activity_capabilities(const AppState& state, db::Connection& db, const Cashier& cashier,
                                 std::string_view register_id) {
  const auto store_id =
      required(db.find_non_null<std::string>("SELECT store_id FROM registers WHERE id=?1", register_id),
               "Saved register store is missing.");
  auto reply = call_api_as_cashier(state, db, cashier, "GET", bootstrap_path(store_id));
  require(reply.ok(), "Server did not accept saved cashier activity. It remains queued.");
  // The store id is compared as well, so that another store's bootstrap cannot vouch for this
  // register.
  require(reply.body["store"]["id"] == store_id && has_activity_capability(reply.body, "eventIngestion") &&
              has_activity_capability(reply.body, "registerSessionReplayV1"),
          "Server activity support is not ready. Saved events remain queued.");
  return std::move(reply.body);
}

std::string original_cashier_token(const AppState& state, const Json& identity,
                                   std::string_view register_id) {
  auto db = db::open_db(state.db_path);
  const Cashier cashier{required(identity["merchantId"].as_string(), "Original merchant missing."),
                        required(identity["id"].as_string(), "Original cashier missing.")};
  // The probe may renew the tokens, so the authorization is loaded after it; a copy taken earlier
  // could hold the refused token.
  probe_activity_capabilities(state, db, cashier, register_id);
  return access_token_of(load_authorization(db, cashier));
}

std::optional<std::string> sale_cashier_token(const AppState& state, const Json& sale) {
  const auto session_id = sale["activitySessionId"].as_string();
  // Only a sale that names no session gives an empty result. A named session without events, or a
  // cashier without a saved token, is an error, so the caller cannot mistake it for a sale with no
  // cashier.
  if (!session_id) return std::nullopt;
  auto db = db::open_db(state.db_path);
  return access_token_of(load_authorization(db, first_cashier_of_session(db, *session_id)));
}

}  // namespace pos::auth
