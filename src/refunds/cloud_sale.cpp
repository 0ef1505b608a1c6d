/*
 * Fetches the cloud's document of a sale, builds return lines from it and asks the cloud to price
 * them. A local sale id is first resolved to the server id, which then forms the path for the
 * sale, its quote and its refund. build_credit_refund_lines serves both the quote here and the
 * final refund request, so the two describe a return in the same way. Nothing is written to the
 * database.
 */
#include "refunds/cloud_sale.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "activity/amounts.h"
#include "auth/tokens.h"
#include "journal/sale_ledger.h"

namespace pos::refunds {
namespace {

// Returns are counted in the base unit whatever was sold: 12 tablets from a sale of strips of 10
// go out as 12 base units, not as a strip and 2. The version is the one that the line was sold
// under.
Json base_unit_selection(const Json& snapshot, std::int64_t quantity) {
  return Json::array({Json::object(
      {{"code", snapshot["baseUnit"]}, {"quantity", quantity}, {"version", snapshot["version"]}})});
}

// The selection sent for a return names the base unit and counts in it, so the snapshot must list
// that unit with factor 1.
void check_unit_snapshot(const Json& snapshot) {
  require(snapshot["version"].is_string(), "Original unit version missing. Refresh the invoice.");
  require(snapshot["baseUnit"].is_string(), "Original base unit missing. Refresh the invoice.");
  const auto is_base = [&](const Json& unit) {
    return unit["code"] == snapshot["baseUnit"] && unit["factor"] == 1;
  };
  require(std::ranges::any_of(snapshot["units"].items(), is_base),
          "Original unit configuration needs review.");
}

Json refund_line(const Json& sold, std::int64_t quantity) {
  auto line = Json::object({{"saleItemId", sold["id"]}, {"quantity", quantity}});
  const auto& units = sold["stockUnitSnapshot"];
  // The cloud also keeps a line's policy pricing in this snapshot, even when the line has no units.
  const bool only_policy = !units["itemPolicyPricing"].is_null() && !units["units"].is_array();
  // Without this exception, a snapshot holding nothing but policy pricing would be refused by
  // check_unit_snapshot for its missing units.
  if (!units.is_null() && !only_policy) {
    check_unit_snapshot(units);
    line.set("unitSelections", base_unit_selection(units, quantity));
  }
  if (const auto& packaging = sold["retailPackagingSnapshot"]; !packaging.is_null()) {
    line.set("packagingSelections", base_unit_selection(packaging, quantity));
  }
  return line;
}

// Zero is a valid quote; a missing, negative or non-finite amount is refused.
double quoted_amount(const Json& value) {
  const auto amount = activity::decimal_of(value);
  require(amount && std::isfinite(*amount) && *amount >= 0, "Invalid refund quote");
  return *amount;
}

Json request_quote(const AppState& state, const CloudSale& sale, const Json& items) {
  // The lines are built before the token is loaded, so a malformed return is refused without a
  // quote request.
  const auto request = Json::object({{"items", build_credit_refund_lines(sale, items)}});
  const auto token = auth::load_live_access_token(state);
  try {
    return api::post_json(state, cloud_sale_path(sale.server_id) + "/refund-quote", token, request);
  } catch (const api::ApiError& error) {
    // An API failure stops the return, with no local price put in its place.
    throw Error(std::string("Original return amount cannot be verified online. Refresh the invoice: ") +
                error.what());
  }
}

}  // namespace

bool CloudSale::is_credit() const {
  // One CREDIT part is enough: a sale paid partly in cash and partly on credit counts as a credit
  // sale.
  const auto on_credit = [](const Json& payment) { return payment["method"] == "CREDIT"; };
  return document["paymentMethod"] == "CREDIT" ||
         std::ranges::any_of(document["payments"].items(), on_credit);
}

std::string cloud_sale_path(std::string_view server_id) {
  return "/merchant/pos/sales/" + api::percent_encode_bytes(server_id);
}

CloudSale fetch_cloud_sale(const AppState& state, const std::string& server_id) {
  return {server_id, api::get_json(state, cloud_sale_path(server_id), auth::load_live_access_token(state))};
}

CloudSale resolve_cloud_sale(const AppState& state, db::Connection& db, std::string_view sale_id) {
  const auto server_id = required(
      journal::synced_sale_server_id(db, sale_id),
      "Sync the original invoice before returning items. Original pricing must not be recalculated.");
  return fetch_cloud_sale(state, server_id);
}

bool has_pack_pricing(const Json& line) {
  return !line["stockUnitSnapshot"]["salePricing"].is_null();
}

// Matches each requested product to its sold line and refuses the whole request at the first item
// that does not fit, so no partial list is returned.
Json build_credit_refund_lines(const CloudSale& sale, const Json& items) {
  require(sale.document["items"].is_array(), "Original invoice items missing");
  require(!items.items().empty(), "Select return items");
  const auto& sold = sale.document["items"].items();
  std::set<std::string> requested;
  auto lines = Json::array();
  for (const auto& item : items.items()) {
    const auto product_id = required(item["productId"].as_string(), "Return product missing");
    // Two entries for one product would become two refund lines with the same saleItemId.
    require(requested.insert(product_id).second, "Use one return line per product");
    const auto of_product = [&](const Json& line) { return line["productId"] == product_id; };
    // The request names a product, but the cloud is told a sale line. If the product was sold on
    // two lines, nothing here says which one is coming back, so it is refused.
    require(std::ranges::count_if(sold, of_product) == 1, "Original invoice product lines need review");
    // A quantity that is missing or cannot be read as an integer becomes 0 and fails the check
    // below.
    const auto quantity = item["returnQuantity"].as_int().value_or(0);
    require(quantity >= 1, "Invalid return quantity");
    // The search result can be dereferenced because the count above was exactly 1.
    lines.push_back(refund_line(*std::ranges::find_if(sold, of_product), quantity));
  }
  return lines;
}

// Passes on just the fields that the caller needs, after checking their form. The sale is fetched
// anew for each quote, so the lines rest on the cloud's present copy.
Json verify_credit_refund_quote(const AppState& state, db::Connection& db, std::string_view sale_id,
                                const Json& items) {
  const auto sale = resolve_cloud_sale(state, db, sale_id);
  const auto reply = request_quote(state, sale, items);
  auto quote = Json::object();
  if (sale.is_credit()) {
    // The settlement is handed on as it came, and the refund request later insists on the same
    // version, so another version is stopped at the quote.
    require(reply["creditSettlement"]["version"] == 1,
            "Credit return service needs an update. Contact support.");
    quote.set("creditSettlement", reply["creditSettlement"]);
  }
  require(reply["items"].is_array(), "Refund quote items missing");
  auto lines = Json::array();
  for (const auto& line : reply["items"].items()) {
    lines.push_back(Json::object(
        {{"productId", line["productId"]}, {"refundAmount", quoted_amount(line["refundAmount"])}}));
  }
  quote.set("items", std::move(lines));
  quote.set("totalAmount", quoted_amount(reply["totalAmount"]));
  return quote;
}

}  // namespace pos::refunds
