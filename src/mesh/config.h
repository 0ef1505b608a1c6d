// This counter's enrolment in its shop's mesh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "coordinator/records.h"
#include "db/app_state.h"
#include "db/connection.h"

namespace pos::mesh {

struct Config {
  std::string cluster_id;
  std::string merchant_id;
  std::string store_id;
  std::string node_id;
  std::string bootstrap_id;  // the counter whose single vote started the mesh
  std::string certificate;   // shared by the mesh's counters, like the two secrets below
  std::string private_key;
  std::string credential;
  std::vector<coordinator::Member> nodes;

  coordinator::Scope scope() const { return {merchant_id, store_id, cluster_id}; }

  // This counter's entry in the roster.
  const coordinator::Member* own_member() const;
  bool bills_on(std::string_view register_id) const;

  static constexpr auto json() {
    return record("Config", field("clusterId", &Config::cluster_id),
                  field("merchantId", &Config::merchant_id), field("storeId", &Config::store_id),
                  field("nodeId", &Config::node_id), field("bootstrapId", &Config::bootstrap_id),
                  field("certificate", &Config::certificate), field("privateKey", &Config::private_key),
                  field("credential", &Config::credential), field("nodes", &Config::nodes));
  }
};

std::uint64_t parse_node_id(std::string_view text);

// None until the counter is enrolled. The two secrets are stored protected and returned plain.
std::optional<Config> read_mesh_config(db::Connection& db);
void store_mesh_config(db::Connection& db, Config config);

// Whether none but this counter sends its sales to the cloud: enrolled in a mesh that names no other counter,
// and in no counter group.
bool uploads_its_sales_alone(db::Connection& db);

struct SignedInShop {
  std::string merchant_id;
  std::string store_id;

  bool owns(const Config& config) const {
    return config.merchant_id == merchant_id && config.store_id == store_id;
  }
};

SignedInShop read_current_merchant_store(db::Connection& db);

// Fails unless the signed-in shop is the one that the counter enrolled for.
void check_mesh_scope(db::Connection& db, const Config& config);

// Opens the counter's database, for the enrolled shop only.
db::Connection open_mesh_db(const AppState& app, const Config& config);

// Asks the cloud for this counter's place in the mesh and stores it. A repeated enrolment brings the current
// roster, and never changes the counter's identity.
Config enroll_counter(const AppState& app, const std::string& register_id);

}  // namespace pos::mesh
