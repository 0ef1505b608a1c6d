#include "auth/tokens.h"

#include "auth/session.h"

namespace pos::auth {
namespace {

struct RenewalWording {
  std::string_view no_refresh_token;
  std::string_view before_request_failure;  // empty to pass the request's failure on as it is
  std::string_view no_access_token;
  bool reads_snake_case;
};

constexpr RenewalWording kForCommands{"Refresh token is not available. Sign in online again.", "",
                                      "Refresh response did not include access token.", true};
constexpr RenewalWording kForSync{"Session expired. Please sign in again.", "Session refresh failed: ",
                                  "Session refresh did not return an access token.", false};

TokenPair request_pair(const AppState& state, const std::string& refresh_token,
                       const RenewalWording& wording) {
  Json reply;
  try {
    reply = request_token_renewal(state, refresh_token);
  } catch (const api::ApiError& error) {
    if (wording.before_request_failure.empty()) throw;
    throw Error(std::string(wording.before_request_failure) + error.what());
  }
  const auto member = [&](std::string_view key, std::string_view snake_key) {
    return reply[reply.contains(key) || !wording.reads_snake_case ? key : snake_key].as_string();
  };
  return {required(member("accessToken", "access_token"), wording.no_access_token),
          member("refreshToken", "refresh_token").value_or(refresh_token)};
}

std::string renew_session(const AppState& state, const RenewalWording& wording) {
  auto db = db::open_db(state.db_path);
  auto snapshot = db.begin();
  const auto session = read_session(db);
  const auto refresh_token = read_session_tokens(db).refresh_token;
  snapshot.commit();
  require(session && session->user_id && session->merchant_id && refresh_token, wording.no_refresh_token);

  const std::lock_guard lock(session_token_lock());
  if (read_session_tokens(db).refresh_token == refresh_token) {
    const auto renewed = request_pair(state, *refresh_token, wording);
    if (store_renewed_tokens(state, db, *session->merchant_id, *session->user_id, refresh_token, renewed)) {
      return renewed.access_token;
    }
  }
  // Another renewal or a sign-in came first.
  require(signed_in_user_id(db) == session->user_id, "Signed-in account changed. Retry this action.");
  return required(read_session_tokens(db).access_token, wording.no_refresh_token);
}

std::optional<std::string> find_access_token(const AppState& state) {
  if (auto cached = state.access_token_cache.get()) return cached;
  auto db = db::open_db(state.db_path);
  return read_session_tokens(db).access_token;
}

}  // namespace

std::string read_access_token(const AppState& state) {
  return required(find_access_token(state),
                  "Live auth token is not available. Sign in online before syncing.");
}

std::string load_live_access_token(const AppState& state) {
  return required(find_access_token(state), "No live token");
}

std::string refresh_access_token(const AppState& state) {
  return renew_session(state, kForCommands);
}

std::string refresh_auth_tokens(const AppState& state) {
  return renew_session(state, kForSync);
}

Json request_token_renewal(const AppState& state, const Json& refresh_token) {
  return api::post_json(state, "/merchant/auth/refresh", std::nullopt,
                        Json::object({{"refreshToken", refresh_token}, {"clientType", "desktop"}}));
}

std::string bootstrap_path(std::optional<std::string_view> store_id) {
  if (!store_id) return "/merchant/pos/bootstrap";
  return "/merchant/pos/bootstrap?storeId=" + api::percent_encode_bytes(*store_id);
}

}  // namespace pos::auth
