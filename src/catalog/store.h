// This counter's store and its capability contract. The store's calendar day is `business_date`.
#pragma once

#include <optional>
#include <string>

#include "base/record.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::catalog {

struct PharmacyStatus {
  bool enabled = false;
  bool config_known = false;
  bool unit_conversions_enabled = false;
  bool retail_packaging_enabled = false;

  static constexpr auto json() {
    using R = PharmacyStatus;
    return record("PharmacyStatus", field("configKnown", &R::config_known), field("enabled", &R::enabled),
                  field("retailPackagingEnabled", &R::retail_packaging_enabled),
                  field("unitConversionsEnabled", &R::unit_conversions_enabled));
  }
};

// The store that this device is bound to, once its settings have arrived for the signed-in merchant.
std::optional<std::string> find_device_store_id(db::Connection& db);

// Binds the device to a store; its place in the changes feed stays.
void bind_device_to_store(db::Connection& db, std::string_view device_id, std::string_view store_id);

// The store's id when it keeps batch-tracked stock. Fails when its contract is not JSON.
std::optional<std::string> read_pharmacy_store_id(db::Connection& db);

// The store's contract; none when there is none, or it is not JSON.
std::optional<Json> read_pharmacy_config(db::Connection& db);

// Fails until a contract has said whether the store keeps batches.
void require_store_configuration(db::Connection& db);

// The stock features that a contract switches on.
PharmacyStatus stock_features(const Json& contract);
PharmacyStatus pharmacy_status(const AppState& state);

// Makes the next pull fetch all of the store's batches again.
void request_batch_seed(db::Connection& db, std::string_view store_id);

}  // namespace pos::catalog
