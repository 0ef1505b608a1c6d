/*
 * Turns a unit configuration, a base quantity and the chosen units into a snapshot. The
 * configuration is read into a map of units, the choices are matched against that map and must add
 * up to the base quantity, and then the snapshot is built, with sale prices if the configuration
 * has pricing. Sums are kept in Int128 and checked against their limits before they are narrowed
 * to 64 bits.
 */
#include "pricing/stock_units.h"

#include <map>
#include <set>

#include "base/checked.h"
#include "base/text.h"
#include "pricing/money.h"
#include "pricing/refusal.h"

namespace pos::pricing {
namespace {

// The largest signed 32-bit integer. It bounds a unit's factor, a selected quantity and the line's
// total in base units.
constexpr std::int64_t kMaxCount = 2'147'483'647;
constexpr std::string_view kInvalidConfiguration = "Invalid stock unit configuration";
constexpr std::string_view kInvalidPricing = "Invalid unit pricing. Sync and refresh this item.";

struct Unit {
  std::string label;
  std::int64_t factor = 0;
};
using Units = std::map<std::string, Unit>;

struct Selection {
  std::string code;
  Unit unit;
  std::int64_t quantity = 0;
};

bool is_unit_list(const Json& value) {
  return !value.items().empty() && value.items().size() <= 8;
}

// When as_int yields no value, the empty optional compares less than 1 and the check fails, so
// callers may dereference as_int once this has passed.
bool is_count(const Json& value) {
  return value.as_int() >= 1 && value.as_int() <= kMaxCount;
}

Units read_units(const Json& configuration) {
  const auto& version = configuration["version"].text();
  refuse_unless(version.size() == 64 && is_lower_hex(version),
                "Stock units are not configured. Sync this product.");
  refuse_unless(is_unit_list(configuration["units"]), kInvalidConfiguration);
  const auto& base_unit = configuration["baseUnit"];
  refuse_unless(base_unit.is_string(), "Base unit is missing");

  Units units;
  for (const auto& entry : configuration["units"].items()) {
    refuse_unless(entry["code"].is_string(), "Invalid unit code");
    refuse_unless(is_count(entry["factor"]), "Invalid unit factor");
    const Unit unit{entry["label"].text(), *entry["factor"].as_int()};
    const bool is_new = units.emplace(entry["code"].text(), unit).second;
    const bool is_base = entry["code"] == base_unit;
    // The middle test works both ways: the base unit must have factor 1, and no other unit may.
    // With base TAB, the units TAB 1 and STRIP 10 pass, while TAB 1 and PIECE 1 fail at PIECE.
    refuse_unless(is_new && is_base == (unit.factor == 1) && !is_blank(unit.label), kInvalidConfiguration);
  }
  // The loop cannot notice a base unit that is not listed: STRIP 10 and BOX 100 alone would pass
  // each check in it.
  refuse_unless(units.contains(base_unit.text()), "Base unit is missing");
  return units;
}

std::vector<Selection> read_selections(const Json& entries, const Units& units, const Json& version,
                                       std::int64_t base_quantity) {
  refuse_unless(is_unit_list(entries), "Select at least one stock unit");
  std::vector<Selection> selections;
  std::set<std::string> chosen;
  // One product of two counts fits in 64 bits, but adding it to the running total might not, hence
  // the wider type.
  Int128 total = 0;
  for (const auto& entry : entries.items()) {
    refuse_unless(entry["code"].is_string(), "Invalid selected unit");
    const auto& code = entry["code"].text();
    // A code may be chosen once, and must carry the configuration's version, so that a choice made
    // against other factors is not counted with these.
    refuse_unless(chosen.insert(code).second && entry["version"] == version,
                  "Stock unit version changed. Sync before retrying.");
    refuse_unless(units.contains(code), "Unknown selected unit");
    refuse_unless(is_count(entry["quantity"]), "Unit quantity must be a positive whole number");
    const Selection selection{code, units.at(code), *entry["quantity"].as_int()};
    total += selection.quantity * selection.unit.factor;
    refuse_unless(total <= INT64_MAX, "Unit quantity is too large");
    selections.push_back(selection);
  }
  // With STRIP at factor 10, 2 strips and 3 single tablets make 23, and the line's base quantity
  // must be exactly 23.
  refuse_unless(total <= kMaxCount && total == base_quantity, "Selected units do not match base quantity");
  return selections;
}

// The pack unit sells at the pack price; every other unit at the loose price of its base units.
Json price_selections(const Json& pricing, const Units& units, const std::vector<Selection>& selections) {
  refuse_unless(pricing["priceUnit"].is_string(), kInvalidPricing);
  const auto pack = units.find(pricing["priceUnit"].text());
  // A factor above 1 means that the base unit itself cannot be the pack.
  refuse_unless(
      is_one_of(pricing["mode"].text(), {"MANUAL", "AUTO"}) && pack != units.end() && pack->second.factor > 1,
      "Unsupported unit pricing. Sync and refresh this item.");
  const Int128 pack_price = parse_money_cents(pricing["packPrice"]);
  const Int128 loose_price = parse_money_cents(pricing["loosePrice"]);

  Json::Array buckets;
  std::int64_t subtotal = 0;
  for (const auto& [code, unit, quantity] : selections) {
    // Take a pack of 10 at 9000 cents and a loose price of 1000 cents: 2 packs come to 18000, and
    // one unit of factor 5 comes to 5000.
    const Int128 amount = (code == pack->first ? pack_price : loose_price * unit.factor) * quantity;
    // Tested on the wide sum before the cast below; casting first could wrap an oversized amount
    // into one that passes.
    refuse_unless(subtotal + amount <= kMaxMoneyCents, "Unit subtotal exceeds the supported money range.");
    subtotal += static_cast<std::int64_t>(amount);
    buckets.push_back(Json::object({{"code", code},
                                    {"baseQuantity", quantity * unit.factor},
                                    {"amount", format_money_cents(static_cast<std::int64_t>(amount))}}));
  }
  return Json::object({{"version", 1}, {"subtotal", format_money_cents(subtotal)}, {"buckets", buckets}});
}

}  // namespace

Json price_stock_units(const Json& configuration, std::int64_t base_quantity, const Json& selections) {
  const auto* pricing = configuration.find("pricing");
  // A configuration without a pricing member gives a snapshot without salePricing, but an explicit
  // null is refused.
  refuse_unless(pricing == nullptr || !pricing->is_null(), kInvalidPricing);
  const auto units = read_units(configuration);
  const auto chosen = read_selections(selections, units, configuration["version"], base_quantity);

  // These members are copied unchanged so that the snapshot can be read as a configuration again.
  // Dropping or reformatting one would make saved sales fail, because their check compares whole
  // snapshots.
  auto snapshot = Json::object({{"version", configuration["version"]},
                                {"baseUnit", configuration["baseUnit"]},
                                {"units", configuration["units"]},
                                {"baseQuantity", base_quantity}});
  // Entries keep the order of the request but not its version, so a snapshot's own selections
  // cannot be passed back as the chosen units.
  for (const auto& [code, unit, quantity] : chosen) {
    snapshot.mutable_member("selections")
        .push_back(Json::object(
            {{"code", code}, {"label", unit.label}, {"factor", unit.factor}, {"quantity", quantity}}));
  }
  if (pricing)
    snapshot.set("pricing", *pricing).set("salePricing", price_selections(*pricing, units, chosen));
  return snapshot;
}

}  // namespace pos::pricing
