/*
 * Gets this counter's enrolment from the cloud, checks it and keeps it as JSON in a device
 * setting, with the two secrets protected there and plain in memory. Enrolling reads the signed-in
 * shop, asks the cloud, compares the reply with that shop and with the stored identity, and only
 * then writes. The other functions read that row, or hold the signed-in shop against a config
 * before its database is used.
 */
#include "mesh/config.h"

#include <algorithm>

#include "auth/tokens.h"
#include "base/bytes.h"
#include "base/text.h"
#include "base/uuid.h"
#include "db/device.h"
#include "lan/binding.h"
#include "net/certificate.h"
#include "platform/secrets.h"

namespace pos::mesh {
namespace {

constexpr std::string_view kConfigKey = "automatic_counter_mesh_v1";

std::string unprotect(const std::string& stored) {
  return platform::unprotect_secret(required(base64_decode(stored), "The stored counter secret is damaged"));
}

// The first counter of a shop names the mesh and supplies its certificate; the cloud tells the others.
Config request_enrolment(const AppState& app, const std::string& store_id, const std::string& register_id,
                         const std::string& device_id) {
  auto token = auth::read_access_token(app);
  // A new id and certificate go with each request, repeated ones too. Nothing here keeps them:
  // only what the reply holds is stored.
  const std::string cluster_id = new_uuid();
  const auto identity = net::generate_self_signed(cluster_id + ".local");
  const Json body = Json::object({{"storeId", store_id},
                                  {"registerId", register_id},
                                  {"deviceId", device_id},
                                  {"clusterId", cluster_id},
                                  {"certificate", identity.certificate_pem},
                                  {"privateKey", identity.private_key_pem}});
  return auth::post_json_with_token_refresh<Config>(app, "/merchant/desktop/counters/enroll", token, body);
}

// The roster is left out, since it changes as counters join.
bool has_same_identity(const Config& a, const Config& b) {
  return a.cluster_id == b.cluster_id && a.node_id == b.node_id && a.certificate == b.certificate &&
         a.credential == b.credential;
}

}  // namespace

// Null when the roster does not list this counter. The pointer leads into `nodes`, so it holds
// only while this config lives and its roster is unchanged.
const coordinator::Member* Config::own_member() const {
  const auto found = std::ranges::find(nodes, node_id, &coordinator::Member::id);
  return found == nodes.end() ? nullptr : &*found;
}

bool Config::bills_on(std::string_view register_id) const {
  return own_member() != nullptr && own_member()->register_id == register_id;
}

// One leading plus is accepted: "+7" gives 7, while "", "+" and "-7" are refused, as is a number
// too large for 64 bits.
std::uint64_t parse_node_id(std::string_view text) {
  require(!text.empty(), "cannot parse integer from empty string");
  const auto digits = text.starts_with('+') ? text.substr(1) : text;
  require(!digits.empty() && is_ascii_digits(digits), "invalid digit found in string");
  return required(parse_uint(digits), "number too large to fit in target type");
}

std::optional<Config> read_mesh_config(db::Connection& db) {
  const auto text = db::read_device_setting(db, kConfigKey);
  if (!text) return std::nullopt;
  auto config = from_json_text<Config>(*text, Json::RepeatedKeys::kRefuse);
  // A key that is still PEM text marks a row whose secrets were stored plain, and both are then
  // taken as they stand. The key answers for the credential too, because store_mesh_config
  // protects the two together.
  if (!config.private_key.starts_with("-----BEGIN")) {
    config.private_key = unprotect(config.private_key);
    config.credential = unprotect(config.credential);
  }
  return config;
}

bool uploads_its_sales_alone(db::Connection& db) {
  if (lan::read_lan_config(db)) return false;
  const auto config = read_mesh_config(db);
  // A roster of one is not enough: its single member must be this counter.
  return config && config->nodes.size() == 1 && config->own_member();
}

// The config is taken by value because its secrets are overwritten here; the caller's own copy
// stays plain, and enroll_counter returns it after storing.
void store_mesh_config(db::Connection& db, Config config) {
  config.private_key = base64_encode(platform::protect_secret(config.private_key));
  config.credential = base64_encode(platform::protect_secret(config.credential));
  db::write_device_setting(db, kConfigKey, to_json_text(config));
}

SignedInShop read_current_merchant_store(db::Connection& db) {
  // With several stores of the signed-in merchant, the one synced last counts.
  const auto row = db.row(
      "SELECT a.merchant_id,s.store_id FROM auth_session a JOIN store_settings s ON s.merchant_id=a.merchant_id "
      "WHERE a.id='current' ORDER BY s.synced_at DESC LIMIT 1");
  return {row.text(0), row.text(1)};
}

void check_mesh_scope(db::Connection& db, const Config& config) {
  require(read_current_merchant_store(db).owns(config), "Counter mesh belongs to another shop");
}

db::Connection open_mesh_db(const AppState& app, const Config& config) {
  auto db = db::open_db(app.db_path);
  // Checked at each opening, as another shop may have signed in since the config was read.
  check_mesh_scope(db, config);
  return db;
}

Config enroll_counter(const AppState& app, const std::string& register_id) {
  const auto shop = [&] {  // no lease is held while the cloud is asked: this is repeated all day
    auto db = db::open_db(app.db_path);
    return read_current_merchant_store(db);
  }();
  const auto device_id = db::device_id(app);
  Config reply = request_enrolment(app, shop.store_id, register_id, device_id);
  // The order matters: bills_on() is true only when the roster lists this counter, so own_member()
  // is not null when its device is compared.
  require(shop.owns(reply) && reply.bills_on(register_id) && reply.own_member()->device_id == device_id,
          "Invalid counter enrollment response");
  auto db = db::open_db(app.db_path);
  const auto stored = read_mesh_config(db);
  // A first enrolment has nothing to compare with. Every check comes before the write, so a
  // refused reply leaves the stored enrolment as it was.
  require(!stored || has_same_identity(*stored, reply),
          "Shop counter identity changed. Existing sales must be recovered before reconnecting.");
  // Only the refusal matters here, the numbers are dropped: an id that cannot be parsed must not
  // be stored.
  parse_node_id(reply.node_id);
  parse_node_id(reply.bootstrap_id);
  require(is_uuid(reply.cluster_id), "invalid UUID: the cluster id");
  store_mesh_config(db, reply);
  return reply;
}

}  // namespace pos::mesh
