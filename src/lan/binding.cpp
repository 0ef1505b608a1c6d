#include "lan/binding.h"

#include "base/bytes.h"
#include "db/device.h"
#include "journal/runtime_record.h"
#include "platform/secrets.h"

namespace pos::lan {
namespace {

constexpr std::string_view kBindingKey = "lan_coordinator_v1";

std::string protect(const std::string& secret) {
  return base64_encode(platform::protect_secret(secret));
}

// A secret that was stored in the clear is used as it is.
std::string unprotect(const std::string& stored) {
  const auto blob = base64_decode(stored);
  try {
    return blob ? platform::unprotect_secret(*blob) : stored;
  } catch (const Error&) {
    return stored;
  }
}

}  // namespace

std::optional<LanConfig> read_lan_config(db::Connection& db) {
  const auto text = db::read_device_setting(db, kBindingKey);
  if (!text) return std::nullopt;
  auto config = from_json_text<LanConfig>(*text, Json::RepeatedKeys::kRefuse);
  if (config.private_key) config.private_key = unprotect(*config.private_key);
  config.token = unprotect(config.token);
  return config;
}

void store_lan_config(db::Connection& db, LanConfig config) {
  if (config.private_key) config.private_key = protect(*config.private_key);
  config.token = protect(config.token);
  db::write_device_setting(db, kBindingKey, to_json_text(config));
}

StoreContext read_store_context(db::Connection& db) {
  try {
    const auto row = db.row(
        "SELECT a.merchant_id,a.membership_kind,s.store_id FROM auth_session a JOIN store_settings s "
        "ON s.merchant_id=a.merchant_id WHERE a.id='current' ORDER BY s.synced_at DESC LIMIT 1");
    return {row.text(0), row.text(1), row.text(2)};
  } catch (const db::DatabaseError&) {
    throw Error("Sign in and sync this store before configuring counters.");
  }
}

void require_store_owner(db::Connection& db) {
  require(read_store_context(db).membership_kind == "OWNER",
          "Only the merchant owner can configure multi-counter pairing.");
}

void check_lan_access(db::Connection& db, const LanConfig& config) {
  const auto store = read_store_context(db);
  require(store.merchant_id == config.scope.merchant_id && store.store_id == config.scope.store_id,
          "LAN merchant/store binding mismatch. Do not use this coordinator.");
}

void ensure_no_open_cart(db::Connection& db) {
  const auto record = journal::read_runtime_state_entry(db, journal::kCurrentRecord);
  require(!record || !journal::has_unsold_lines(db, (*record)["currentSale"]),
          "Complete or hold the current sale before pairing counters.");
}

void check_store_register(db::Connection& db, std::string_view store_id, std::string_view register_id) {
  require(
      db.has_row(
          "SELECT 1 FROM registers WHERE id=?1 AND store_id=?2 AND status<>'DISABLED' AND COALESCE(deleted,0)=0",
          register_id, store_id),
      "Choose an active register belonging to this store.");
}

void check_paired_register(db::Connection& db, std::string_view register_id) {
  const auto config = read_lan_config(db);
  if (!config) return;
  check_lan_access(db, *config);
  require(register_id == config->register_id, "Select this counter's paired register.");
}

bool has_unsynced_local_changes(db::Connection& db) {
  return db.has_row("SELECT 1 FROM sync_mutations WHERE sync_status<>'SYNCED'") ||
         db.has_row("SELECT 1 FROM sync_outbox WHERE status<>'SYNCED'");
}

bool query_has_pending_sync(db::Connection& db) {
  return has_unsynced_local_changes(db) || db.has_row("SELECT 1 FROM mesh_attempt") ||
         db.has_row(
             "SELECT 1 FROM pos_activation_receipts r WHERE server_id IS NULL AND NOT EXISTS("
             "SELECT 1 FROM sales WHERE id=r.request_id AND sync_state='ARCHIVED_UNSYNCED')");
}

std::string generate_lan_secret() {
  return base64_encode(random_bytes(32));
}

void store_token(db::Connection& db, std::string_view device_id, std::string_view token) {
  db.run("INSERT OR REPLACE INTO lan_tokens(device_id,token_hash) VALUES(?1,?2)", device_id,
         sha256_hex(token));
}

std::unique_lock<std::mutex> lock_coordinator_operation(std::string_view busy_text) {
  static std::mutex operation;
  std::unique_lock lock(operation, std::try_to_lock);
  require(lock.owns_lock(), busy_text);
  return lock;
}

}  // namespace pos::lan
