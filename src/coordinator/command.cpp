/*
 * Converts commands between the variant and JSON, in which "kind" selects the alternative. Reading
 * tries the alternatives one after another by name and fills the matching struct from an object or
 * an array. Writing visits the alternative held and adds its kind. Names come from each struct's
 * own `json()`, so reading and writing cannot disagree on them.
 */
#include "coordinator/command.h"

#include <fmt/format.h>

namespace pos::coordinator {
namespace {

template <class Kind>
constexpr std::string_view kName = Kind::json().rules.name;

// `value` is the whole command: an object, or an array that starts with the kind.
template <class Kind>
Kind read_fields(const Json& value) {
  if (value.is_object()) return from_json<Kind>(value);
  // An array must give every field, even one with a default. `["Ack","a"]` has 1 of 2 fields and
  // fails with "invalid length 1".
  constexpr auto kFieldCount = std::tuple_size_v<decltype(Kind::json().fields)>;
  const Json::Array fields(value.items().begin() + 1, value.items().end());
  if (fields.size() != kFieldCount) {
    throw JsonError(fmt::format("invalid length {}, expected struct variant Command::{} with {} element{}",
                                fields.size(), kName<Kind>, kFieldCount, kFieldCount == 1 ? "" : "s"));
  }
  return from_json<Kind>(fields);
}

template <std::size_t kIndex = 0>
Command read_kind(std::string_view kind, const Json& value) {
  if constexpr (kIndex == std::variant_size_v<Command>) {
    // The text is the result of the proposal in every counter's state, so it stays as earlier versions wrote
    // it.
    throw JsonError(
        fmt::format("unknown variant `{}`, expected one of `Roster`, `Seed`, `Sale`, `Deferred`, "
                    "`Ack`, `Conflict`, `Refresh`, `Read`",
                    kind));
  } else {
    using Kind = std::variant_alternative_t<kIndex, Command>;
    // Recursion moves on to the next index, and only the matching alternative parses its fields.
    return kind == kName<Kind> ? Command(std::in_place_index<kIndex>, read_fields<Kind>(value))
                               : read_kind<kIndex + 1>(kind, value);
  }
}

std::string_view kind_of(const Command& command) {
  return std::visit([]<class Kind>(const Kind&) { return kName<Kind>; }, command);
}

}  // namespace

Command deserialize_command_from_value(const Json& value) {
  if (!value.is_object() && !value.is_array()) throw invalid_type(value, "internally tagged enum Command");
  const Json* kind = value.items().empty() ? value.find("kind") : &value.items().front();
  if (kind == nullptr) throw missing_field("kind");
  // A kind that is no string is used as its JSON text, so 5 ends as "unknown variant `5`".
  return read_kind(kind->as_string().value_or(kind->dump()), value);
}

Json command_to_value(const Command& command) {
  Json value = std::visit([](const auto& fields) { return to_json(fields); }, command);
  value.set("kind", kind_of(command));
  return value;
}

std::string write_command_json(const Command& command) {
  const std::string fields = std::visit([](const auto& fields) { return to_json_text(fields); }, command);
  // Replaces the opening brace: `{"node":3}` becomes `{"kind":"Forgets","node":3}`. This needs at
  // least one field in the text, or the comma would be left dangling.
  return fmt::format(R"({{"kind":"{}",{})", kind_of(command), std::string_view(fields).substr(1));
}

}  // namespace pos::coordinator
