// The signed-in user's access token, its renewal, and calls that survive its expiry.
#pragma once

#include <string>

#include "api/request.h"
#include "auth/token_store.h"

namespace pos::auth {

// Both fail when nobody has signed in online: the first in words about syncing, the second tersely.
std::string read_access_token(const AppState& state);
std::string load_live_access_token(const AppState& state);

// Trades the saved refresh token for a new pair, and returns the access token to use from now on. Callers
// that come together share one renewal, so a spent token is never sent.
std::string refresh_access_token(const AppState& state);

// The same renewal, with the refusals of the sync run and of online orders.
std::string refresh_auth_tokens(const AppState& state);

// The renewal request alone; the caller holds `session_token_lock` and stores what it gets.
Json request_token_renewal(const AppState& state, const Json& refresh_token);

struct RefreshRule {
  bool also_when_forbidden = false;
  std::string (*refresh)(const AppState&) = refresh_access_token;
};

inline constexpr RefreshRule kOn401{};
inline constexpr RefreshRule kOn401Or403{.also_when_forbidden = true};
inline constexpr RefreshRule kOn401InSync{.refresh = refresh_auth_tokens};

// Runs `call`, which sends with `token`. When the cloud refuses the token, renews it in place and runs
// `call` once more.
template <class Call>
auto with_token_refresh(const AppState& state, std::string& token, RefreshRule rule, Call call) {
  try {
    return call();
  } catch (const api::ApiError& error) {
    if (error.status() != 401 && !(error.status() == 403 && rule.also_when_forbidden)) throw;
  }
  token = rule.refresh(state);
  return call();
}

template <class Reply = Json>
Reply get_json_with_token_refresh(const AppState& state, std::string_view path, std::string& token,
                                  RefreshRule rule = kOn401Or403) {
  return with_token_refresh(state, token, rule, [&] { return api::get_json<Reply>(state, path, token); });
}

template <class Reply = Json>
Reply post_json_with_token_refresh(const AppState& state, std::string_view path, std::string& token,
                                   const Json& body, RefreshRule rule = kOn401) {
  return with_token_refresh(state, token, rule,
                            [&] { return api::post_json<Reply>(state, path, token, body); });
}

// The path of the cloud's description of a store; without one, of the signed-in user's own.
std::string bootstrap_path(std::optional<std::string_view> store_id = std::nullopt);

}  // namespace pos::auth
