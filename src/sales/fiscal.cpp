/*
 * Checks the buyer details of a fiscal invoice and asks the cloud how far the invoices of a sale
 * have come. An environment variable, read anew on each call, decides whether this is on and which
 * environment is asked. For a status, the sale and its refunds are first gathered from the local
 * database, then each is asked for by its server id. A request that fails marks only its own
 * source as unavailable, while a database failure gives one unavailable entry for the sale.
 */
#include "sales/fiscal.h"

#include <fmt/core.h>

#include <algorithm>

#include "api/request.h"
#include "base/text.h"
#include "base/uuid.h"
#include "journal/runtime_record.h"
#include "journal/sale_ledger.h"
#include "platform/system.h"

namespace pos::sales {
namespace {

struct FiscalSource {
  std::string_view kind;
  std::string server_id;  // empty until the cloud knows the source
};

// {enabled, environment}; a value that is no environment leaves it enabled, but without one.
Json read_fiscal_settings() {
  const auto value = platform::environment_variable("BRIMVALE_POS_FISCAL_ENVIRONMENT");
  // A value that is not valid UTF-8 counts as switched off.
  auto settings = Json::object({{"enabled", value && is_valid_utf8(*value)}});
  if (value && is_one_of(*value, {"SANDBOX", "PRODUCTION"})) settings.set("environment", *value);
  return settings;
}

bool is_digits(std::string_view text, std::size_t count) {
  return text.size() == count && is_ascii_digits(text);
}

bool is_ntn(std::string_view text) {
  // The length is tested first, so that text[7] exists. "1234567-8" is checked as seven digits and
  // one more; "12345678" has no hyphen, is checked whole and fails.
  const bool has_check_digit = text.size() == 9 && text[7] == '-' && is_digits(text.substr(8), 1);
  return is_digits(has_check_digit ? text.substr(0, 7) : text, 7);
}

void validate_buyer_field(const std::string& key, const Json& value) {
  static const std::map<std::string, std::size_t> kLongest = {
      {"name", 150}, {"phone", 20}, {"cnic", 13}, {"ntn", 9}};
  require(kLongest.contains(key), "Invalid fiscal buyer field");
  const auto& text = value.text();
  // The bytes are taken as unsigned, because as signed values those of accented letters would be
  // negative and pass for control characters.
  require(value.is_string() && char_count(text) <= kLongest.at(key) &&
              std::ranges::none_of(text, [](unsigned char byte) { return byte < 0x20; }),
          "Invalid fiscal buyer value");
  // A blank field is allowed, so it has to leave before the digit checks, which would refuse it.
  if (text.empty()) return;
  if (key == "cnic") require(is_digits(text, 13), "Invalid fiscal buyer CNIC");
  if (key == "ntn") require(is_ntn(text), "Invalid fiscal buyer NTN");
}

std::vector<FiscalSource> read_sources(db::Connection& db, const std::string& sale_id) {
  std::vector<FiscalSource> sources{{"SALE", journal::synced_sale_server_id(db, sale_id).value_or("")}};
  for (const auto& refund : db.query(
           "SELECT id,server_id FROM returns_refunds WHERE sale_id=?1 ORDER BY created_at,id", sale_id)) {
    // A refund row may lack its server id although the cloud has confirmed the refund; the id then
    // comes from the confirmed reply.
    const auto server_id = refund.optional_text(1);
    sources.push_back(
        {"REFUND", server_id ? *server_id : journal::read_confirmed_refund(db, refund.text(0))["id"].text()});
  }
  return sources;
}

Json unavailable(std::string_view kind) {
  return Json::object({{"kind", kind}, {"unavailable", true}});
}

Json ask_cloud(const AppState& state, const FiscalSource& source, std::string_view environment,
               std::string_view store_id) {
  // The cloud can only be asked by its own id, so a source without one is reported as waiting for
  // sync and costs no request.
  if (!is_uuid(source.server_id)) return Json::object({{"kind", source.kind}, {"pendingSync", true}});
  const auto token = state.access_token_cache.get();
  if (!token) return unavailable(source.kind);
  const auto path =
      fmt::format("/merchant/fiscal/{}/status?sourceId={}&storeId={}", environment,
                  api::percent_encode_bytes(source.server_id), api::percent_encode_bytes(store_id));
  try {
    const auto status = api::get_json(state, path, *token);
    return Json::object({{"kind", source.kind}, {"sourceId", source.server_id}, {"status", status}});
  } catch (const api::ApiError&) {
    return unavailable(source.kind);
  }
}

Json source_statuses(const AppState& state, const std::string& sale_id, std::string_view environment) {
  try {
    auto db = db::open_db(state.db_path);
    const auto store_id = db.value<std::string>(
        "SELECT r.store_id FROM sales s JOIN registers r ON r.id=s.register_id WHERE s.id=?1", sale_id);
    if (!is_uuid(store_id)) return Json::array({unavailable("SALE")});
    auto statuses = Json::array();
    // The list of sources is complete before the first request goes out.
    for (const auto& source : read_sources(db, sale_id)) {
      statuses.push_back(ask_cloud(state, source, environment, store_id));
    }
    return statuses;
  } catch (const db::DatabaseError&) {
    return Json::array({unavailable("SALE")});
  }
}

}  // namespace

std::string fiscal_settings_init_script() {
  // The settings hold just a boolean and, at most, one of two fixed words; other text from the
  // environment never gets into the script.
  return "Object.defineProperty(window, '__BRIMVALE_FISCAL_SETTINGS__', {value:" +
         read_fiscal_settings().dump() + ", writable:false, configurable:false});";
}

void validate_fiscal_buyer(const std::optional<Json>& buyer) {
  if (!buyer) return;
  require(buyer->is_object(), "Invalid fiscal buyer");
  for (const auto& [key, value] : buyer->members()) validate_buyer_field(key, value);
}

void attach_fiscal_buyer(Json& payload, const Json* buyer) {
  if (buyer) payload.set("fiscalBuyer", *buyer);
}

Json fiscal_status(const AppState& state, const std::string& local_sale_id) {
  auto reply = read_fiscal_settings();
  // When switched off, the reply is {"enabled": false} without sources, and neither the database
  // nor the cloud is touched.
  if (reply["enabled"] == false) return reply;
  const auto environment =
      required(reply["environment"].as_string(), "Fiscal environment must be SANDBOX or PRODUCTION");
  reply.set("sources", source_statuses(state, local_sale_id, environment));
  return reply;
}

}  // namespace pos::sales
