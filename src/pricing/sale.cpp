/*
 * Gives a sale its one JSON text and hash, and reads or trims the lines in its JSON form.
 */
#include "pricing/sale.h"

#include "base/bytes.h"

namespace pos {
// These match the `extern template` declarations in the header; without them, users of the header
// would fail to link.
template pricing::CompleteSaleInput from_json(const Json&);
template Json to_json(const pricing::CompleteSaleInput&);
template void write_json(std::string&, const pricing::CompleteSaleInput&);
}  // namespace pos

namespace pos::pricing {

std::string sale_input_text(const CompleteSaleInput& input) {
  return to_json_text(input);
}

std::string sale_input_hash(const CompleteSaleInput& input) {
  return sha256_hex(sale_input_text(input));
}

Json batch_allocations_of(const CompleteSaleInput& input) {
  Json allocations = Json::array();
  // Goes line by line, so a product on two lines gets two entries.
  for (const auto& item : input.items) {
    allocations.push_back(Json::object(
        {{"productId", item.product_id}, {"batchAllocations", to_json(item.batch_allocations)}}));
  }
  return allocations;
}

void prune_items_for_cloud(Json& items) {
  if (!items.is_array()) return;
  for (auto& item : items.mutable_items()) {
    // Changes the caller's JSON in place; a discount that was not set by policy stays.
    if (item["itemPolicyAutoDiscount"] == true) item.erase("discountAmount");
    item.erase("stockUnitSnapshot");
    item.erase("retailPackagingSnapshot");
  }
}

const Json& line_of_product(const Json& lines, std::string_view product_id) {
  // Static, because a reference to it is returned. A found line is a reference into `lines`, which
  // must outlive it.
  static const Json kNone;
  const Json wanted = product_id;
  for (const auto& line : lines.items()) {
    if (line["productId"] == wanted) return line;
  }
  return kNone;
}

}  // namespace pos::pricing
