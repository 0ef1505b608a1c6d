/*
 * Answers from local tables which store this device serves and which stock features that store's
 * contract allows. The two read_pharmacy functions run the same query for the contract, and
 * stock_features alone turns it into flags, so the checks and the reported status follow the same
 * rules.
 */
#include "catalog/store.h"

namespace pos::catalog {
namespace {

// Session, device binding and configuration must all agree. After another merchant signs in, the
// former merchant's contract no longer matches and the device counts as having none.
constexpr std::string_view kDeviceContract = R"(
    SELECT c.store_id, c.payload_json FROM pharmacy_config c
    JOIN auth_session a ON a.merchant_id=c.merchant_id
    JOIN device_sync_state d ON d.store_id=c.store_id
    WHERE a.id='current' AND d.device_id=(SELECT value FROM device_metadata WHERE key='deviceId') LIMIT 1)";

}  // namespace

std::optional<std::string> find_device_store_id(db::Connection& db) {
  return db.find_non_null<std::string>(R"(
      SELECT d.store_id FROM device_sync_state d
      JOIN store_settings s ON s.store_id=d.store_id
      JOIN auth_session a ON a.merchant_id=s.merchant_id
      WHERE a.id='current' AND d.device_id=(SELECT value FROM device_metadata WHERE key='deviceId'))");
}

void bind_device_to_store(db::Connection& db, std::string_view device_id, std::string_view store_id) {
  db.run(R"(
      INSERT INTO device_sync_state(device_id,store_id,last_pulled_version,last_acked_version) VALUES(?1,?2,0,0)
      ON CONFLICT(device_id) DO UPDATE SET store_id=excluded.store_id, updated_at=CURRENT_TIMESTAMP)",
         device_id, store_id);
}

std::optional<std::string> read_pharmacy_store_id(db::Connection& db) {
  auto row = db.query(kDeviceContract);
  // Only a JSON true yields the store; false, a missing member or a value of another type gives
  // none.
  return row.next() && row.parsed_json(1)["enabled"] == true ? row.optional_text(0) : std::nullopt;
}

std::optional<Json> read_pharmacy_config(db::Connection& db) {
  auto row = db.query(kDeviceContract);
  if (!row.next()) return std::nullopt;
  return Json::try_parse(row.text(1));
}

void require_store_configuration(db::Connection& db) {
  // An explicit false passes as well as true, since either one settles the question.
  require(stock_features(read_pharmacy_config(db)).config_known,
          "Store configuration is not ready. Sync this POS and try again.");
}

PharmacyStatus stock_features(const Json& contract) {
  // Has three states: true, false and not stated. Unit conversions need true and retail packaging
  // needs an explicit false, so the two are never on together, and an unstated value leaves all
  // four flags off. For example, enabled false with retailPackagingSalesContractVersion 1 switches
  // on config_known and retail packaging; version 2 would leave just config_known.
  const auto batches = contract["enabled"].as_bool();
  return {
      .enabled = batches == true,
      .config_known = batches.has_value(),
      .unit_conversions_enabled = batches == true && contract["unitConversionsEnabled"] == true &&
                                  contract["stockUnitContractVersion"] == 1 &&
                                  contract["unitPriceBasis"] == "BASE_UNIT",
      .retail_packaging_enabled = batches == false && contract["retailPackagingSalesContractVersion"] == 1};
}

PharmacyStatus pharmacy_status(const AppState& state) {
  auto db = db::open_db(state.db_path);
  return stock_features(read_pharmacy_config(db));
}

void request_batch_seed(db::Connection& db, std::string_view store_id) {
  // Resets the seed marks and leaves the batches already stored untouched.
  db.run("UPDATE pharmacy_config SET seeded=0,seed_version=NULL WHERE store_id=?1", store_id);
}

}  // namespace pos::catalog
