#include "auth/token_store.h"

#include "auth/session.h"
#include "base/bytes.h"
#include "platform/secrets.h"

namespace pos::auth {
namespace {

db::Blob protect(std::string_view secret) {
  return {platform::protect_secret(secret)};
}

// Earlier versions stored a token as plain text.
std::optional<std::string> read_token(const db::Row& row, int column) {
  if (row.is_null(column) || row.is_text(column)) return row.optional_text(column);
  try {
    return platform::unprotect_secret(row.blob(column));
  } catch (const Error&) {
    return std::nullopt;
  }
}

void write_session_row(db::Connection& db, const TokenPair& tokens) {
  db.run(
      "UPDATE auth_session SET access_token=?1,refresh_token=?2,updated_at=CURRENT_TIMESTAMP WHERE id='current'",
      protect(tokens.access_token), protect(tokens.refresh_token));
}

std::string refused_mark_of(const std::optional<std::string>& refresh_token) {
  return sha256_hex(refresh_token.value_or(""));
}

// A pair other than the one the cloud refused ends the cashier's wait; the same pair copied again does not.
void write_cashier_row(db::Connection& db, std::string_view merchant_id, std::string_view actor_id,
                       const TokenPair& tokens) {
  const auto authorization =
      Json::object({{"accessToken", tokens.access_token}, {"refreshToken", tokens.refresh_token}});
  db.run(R"(INSERT INTO desktop_activity_auth VALUES(?1,?2,?3)
            ON CONFLICT(merchant_id,actor_id) DO UPDATE SET protected=excluded.protected)",
         merchant_id, actor_id, protect(authorization.dump()));
  db.run("DELETE FROM desktop_activity_sign_in_needed WHERE merchant_id=?1 AND actor_id=?2 AND refused<>?3",
         merchant_id, actor_id, refused_mark_of(tokens.refresh_token));
}

std::optional<db::Blob> find_cashier_row(db::Connection& db, std::string_view merchant_id,
                                         std::string_view actor_id) {
  try {
    return db.find<db::Blob>(
        "SELECT protected FROM desktop_activity_auth WHERE merchant_id=?1 AND actor_id=?2", merchant_id,
        actor_id);
  } catch (const db::DatabaseError&) {
    return std::nullopt;
  }
}

}  // namespace

std::mutex& session_token_lock() {
  static std::mutex lock;
  return lock;
}

SessionTokens read_session_tokens(db::Connection& db) {
  auto row = db.query("SELECT access_token,refresh_token FROM auth_session WHERE id='current'");
  return row.next() ? SessionTokens{read_token(row, 0), read_token(row, 1)} : SessionTokens{};
}

std::optional<std::string> live_access_token(const AppState& state, db::Connection& db) {
  if (auto cached = state.access_token_cache.get()) return cached;
  return read_session_tokens(db).access_token;
}

Json load_cashier_authorization(db::Connection& db, std::string_view merchant_id, std::string_view actor_id) {
  const auto saved = required(find_cashier_row(db, merchant_id, actor_id),
                              "Original cashier must sign in again to synchronize saved activity.");
  return required(Json::try_parse(platform::unprotect_secret(saved.bytes)),
                  "Saved cashier authorization needs renewal.");
}

void remember_cashier_authorization(db::Connection& db) {
  const auto [access_token, refresh_token] = read_session_tokens(db);
  if (!access_token || !refresh_token) return;
  write_cashier_row(db, signed_in_merchant_id(db), signed_in_user_id(db), {*access_token, *refresh_token});
}

void write_session_tokens(db::Connection& db, const TokenPair& tokens) {
  write_session_row(db, tokens);
  write_cashier_row(db, signed_in_merchant_id(db), signed_in_user_id(db), tokens);
}

bool store_renewed_tokens(const AppState& state, db::Connection& db, std::string_view merchant_id,
                          std::string_view actor_id, const std::optional<std::string>& spent_refresh_token,
                          const TokenPair& renewed) {
  auto transaction = db.begin_immediate();
  const bool is_signed_in =
      db.has_row("SELECT 1 FROM auth_session WHERE id='current' AND merchant_id=?1 AND user_id=?2",
                 merchant_id, actor_id) &&
      spent_refresh_token && read_session_tokens(db).refresh_token == spent_refresh_token;
  write_cashier_row(db, merchant_id, actor_id, renewed);
  if (is_signed_in) write_session_row(db, renewed);
  transaction.commit();
  if (is_signed_in) cache_tokens(state, {renewed.access_token, renewed.refresh_token});
  return is_signed_in;
}

void mark_sign_in_needed(db::Connection& db, std::string_view merchant_id, std::string_view actor_id,
                         const std::optional<std::string>& refused_refresh_token) {
  db.run(R"(INSERT INTO desktop_activity_sign_in_needed VALUES(?1,?2,?3)
            ON CONFLICT(merchant_id,actor_id) DO UPDATE SET refused=excluded.refused)",
         merchant_id, actor_id, refused_mark_of(refused_refresh_token));
}

void cache_tokens(const AppState& state, const SessionTokens& tokens) {
  state.access_token_cache.set(tokens.access_token);
  state.refresh_token_cache.set(tokens.refresh_token);
}

}  // namespace pos::auth
