// The stored binding, and the checks that the group's operations make first.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "lan/records.h"

namespace pos::lan {

// None on a standalone PC. The key and the token are stored protected and returned plain.
std::optional<LanConfig> read_lan_config(db::Connection& db);
void store_lan_config(db::Connection& db, LanConfig config);

struct StoreContext {
  std::string merchant_id;
  std::string membership_kind;
  std::string store_id;
};

StoreContext read_store_context(db::Connection& db);
void require_store_owner(db::Connection& db);

// Fails unless the signed-in store is the binding's.
void check_lan_access(db::Connection& db, const LanConfig& config);

void ensure_no_open_cart(db::Connection& db);
void check_store_register(db::Connection& db, std::string_view store_id, std::string_view register_id);

// A bound PC opens only the register that it was paired with.
void check_paired_register(db::Connection& db, std::string_view register_id);

// Whether changes or events wait for the next sync run.
bool has_unsynced_local_changes(db::Connection& db);

// The same, or a sale that the cloud's stock does not reflect yet.
bool query_has_pending_sync(db::Connection& db);

// Tokens and invitation codes. The coordinator keeps only their SHA-256.
std::string generate_lan_secret();
void store_token(db::Connection& db, std::string_view device_id, std::string_view token);

// One operation of the group runs at a time. Nobody waits: a second one fails with `busy_text`.
[[nodiscard]] std::unique_lock<std::mutex> lock_coordinator_operation(std::string_view busy_text);

}  // namespace pos::lan
