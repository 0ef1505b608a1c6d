/*
 * Makes one change per call to a parsed JSON value, so that the mutated input still reaches the
 * code behind the parser. The value's tree is first flattened into a list of pointers, root
 * included; one random place is then overwritten with a copy of another, nudged, or replaced by an
 * entry of ODD_VALUES_FILE.
 */
#include <random>

#include "base/text.h"
#include "platform/files.h"
#include "target.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace pos::fuzz {
namespace {

void collect_places(Json& value, std::vector<Json*>& places) {
  places.push_back(&value);
  for (const auto& member : value.members()) collect_places(*value.find(member.first), places);
  if (!value.is_array()) return;
  for (auto& item : value.mutable_items()) collect_places(item, places);
}

// The 32 extra bytes are the room a mutation has to grow the text; a result that is not UTF-8
// becomes the empty string.
std::string mutate_text(std::string text) {
  const auto size = text.size();
  text.resize(size + 32);
  text.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(text.data()), size, text.size()));
  return is_valid_utf8(text) ? text : "";
}

// What suits the value's kind: a member less, an item twice, other letters, a neighbouring number.
void nudge(Json& value, std::size_t choice) {
  if (const auto& members = value.members(); !members.empty()) {
    value.erase(std::string(std::next(members.begin(), choice % members.size())->first));
  } else if (!value.items().empty()) {
    value.push_back(value.items()[choice % value.items().size()]);
  } else if (value.is_string()) {
    value = mutate_text(value.text());
  } else {
    // An empty object or array ends here too, and becomes a number from 0 to 63.
    value = choice % 64;
  }
}

}  // namespace

void mutate_json(Json& value, unsigned seed) {
  static const Json odd_values = Json::parse(platform::read_existing_file(ODD_VALUES_FILE));
  std::mt19937 random(seed);
  std::vector<Json*> places;
  // The root is in the list, so the modulo below never divides by zero.
  collect_places(value, places);
  Json& place = *places[random() % places.size()];
  switch (random() % 5) {
    case 0: place = *places[random() % places.size()]; break;
    case 1:
    case 2: nudge(place, random()); break;
    default: place = odd_values[random() % odd_values.items().size()];
  }
}

}  // namespace pos::fuzz
