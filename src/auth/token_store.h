// Where tokens are kept: the session row, each cashier's own copy, and the caches in memory. They are stored
// protected, so nothing else may read the columns `access_token` and `refresh_token`.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "db/app_state.h"
#include "db/connection.h"

namespace pos::auth {

struct TokenPair {
  std::string access_token;
  std::string refresh_token;
};

struct SessionTokens {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
};

// Held while tokens are renewed or replaced. Take it before beginning a transaction, never inside one.
std::mutex& session_token_lock();

// The tokens of the session row. One that is missing, or that this user cannot unprotect, is none.
SessionTokens read_session_tokens(db::Connection& db);

// The cached access token, else the session row's.
std::optional<std::string> live_access_token(const AppState& state, db::Connection& db);

// A cashier's {accessToken, refreshToken}, as saved at their last sign-in or renewal.
Json load_cashier_authorization(db::Connection& db, std::string_view merchant_id, std::string_view actor_id);

// The callers of the functions below hold `session_token_lock`.

// Copies the session's tokens, if it has both, to its cashier's own row.
void remember_cashier_authorization(db::Connection& db);

// Writes a new session's tokens to the session row and to its cashier's row, in the caller's transaction.
void write_session_tokens(db::Connection& db, const TokenPair& tokens);

// Puts a renewed pair wherever the spent one was, all at once. Says whether the session row was among these.
bool store_renewed_tokens(const AppState& state, db::Connection& db, std::string_view merchant_id,
                          std::string_view actor_id, const std::optional<std::string>& spent_refresh_token,
                          const TokenPair& renewed);

// The cloud turned away this refresh token of the cashier: their saved activity waits until a new pair of
// theirs is stored, by a sign-in on this counter.
void mark_sign_in_needed(db::Connection& db, std::string_view merchant_id, std::string_view actor_id,
                         const std::optional<std::string>& refused_refresh_token);

void cache_tokens(const AppState& state, const SessionTokens& tokens);

}  // namespace pos::auth
