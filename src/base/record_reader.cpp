/*
 * Fills the members of a record from a Json value and words the refusal when the value does not
 * fit. read_record picks the object or array form, matches keys or positions to the FieldReader
 * list, and calls each reader through its function pointer; a nested record comes back through
 * read_record in the same way. The read_scalar overloads are the leaves of that descent. Refusals
 * are thrown as JsonError, and read_at adds one step to the path at each level they pass.
 */
#include "base/record_reader.h"

#include <fmt/core.h>

#include <algorithm>
#include <span>
#include <utility>

namespace pos {
namespace {

using Fields = std::span<const FieldReader>;

std::string describe(const Json& value) {
  if (value.is_null()) return "null";
  if (value.is_array()) return "sequence";
  if (value.is_object()) return "map";
  // dump() supplies the quotes and escapes, so a line break inside the string cannot split the
  // message.
  if (value.is_string()) return "string " + value.dump();
  const auto* kind = value.is_bool() ? "boolean" : value.is_integer() ? "integer" : "floating point";
  return fmt::format("{} `{}`", kind, value.dump());
}

JsonError unknown_field(std::string_view key, Fields fields) {
  // Two fields read "`name` or `count`"; three or more read "one of `a`, `b`, `c`".
  std::string expected = fields.size() > 2 ? "one of " : "";
  for (const auto& field : fields) {
    if (&field != &fields.front()) expected += fields.size() == 2 ? " or " : ", ";
    expected += fmt::format("`{}`", field.rules->key);
  }
  return JsonError(fmt::format("unknown field `{}`, expected {}", key, expected));
}

void read_object_form(const Json& object, const RecordRules& record, Fields fields) {
  // given[i] belongs to fields[i], not to a key, so a key and its alias count as one field.
  std::vector<bool> given(fields.size());
  for (const auto& member : object.members()) {
    const auto field = std::ranges::find_if(fields, [&](const FieldReader& candidate) {
      const auto& rules = *candidate.rules;
      // An empty alias means there is none. Without that check, the key "" would match a field
      // that has no alias.
      return rules.key == member.first || (!rules.alias.empty() && rules.alias == member.first);
    });
    if (field == fields.end()) {
      // Thrown inside read_at so that the unknown key becomes part of the path by which the error
      // is located in the text.
      if (record.strict_keys) read_at(member.first, [&] { throw unknown_field(member.first, fields); });
      continue;
    }
    // Reached when both a key and its alias are given. With `tok` and `token`, `token` comes later
    // in byte order and is the one refused, and the message names the main key.
    if (given[field - fields.begin()]) {
      read_at(member.first, [&] { throw JsonError(fmt::format("duplicate field `{}`", field->rules->key)); });
    }
    given[field - fields.begin()] = true;
    read_at(member.first, [&] { field->read(member.second, field->member); });
  }
  // Missing fields are looked for only after the given ones were read, so a wrong value is
  // reported first: {"total":null} is refused for the null although `token` is missing too.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& rules = *fields[i].rules;
    if (!given[i] && !rules.is_optional && !rules.has_default) throw missing_field(rules.key);
  }
}

void read_array_form(const Json::Array& items, const RecordRules& record, Fields fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& rules = *fields[i].rules;
    if (i < items.size()) {
      read_at(i, [&] { fields[i].read(items[i], fields[i].member); });
    } else if (!rules.has_default && !(rules.is_optional && record.short_arrays)) {
      // The length named is the index of the first field that may not be missing, not always the
      // item count. An empty array for a record with five fields, of which only the first may be
      // left out, gives "invalid length 1".
      throw JsonError(fmt::format("invalid length {}, expected struct {} with {} element{}", i, record.name,
                                  fields.size(), fields.size() == 1 ? "" : "s"));
    }
  }
  if (items.size() > fields.size()) {
    // In text, the first item too many is where reading stops.
    JsonError error(fmt::format("invalid length {}, expected fewer elements in array", items.size()));
    // Indexes start at zero, so the field count is the index of the first surplus item.
    error.path = {fields.size()};
    error.text_form = "trailing characters";
    throw error;
  }
}

template <class T>
T read_integer(const Json& value, std::string_view type_name) {
  if (!value.is_integer()) throw invalid_type(value, type_name);
  // in_range compares by value across signed and unsigned types, so -1 is refused for a u32 and
  // does not wrap.
  if (const auto number = value.as_int(); number && std::in_range<T>(*number)) return static_cast<T>(*number);
  // Takes integers above the signed 64-bit range, which only a u64 can hold.
  if (const auto number = value.as_uint(); number && std::in_range<T>(*number))
    return static_cast<T>(*number);
  throw JsonError(fmt::format("invalid value: {}, expected {}", describe(value), type_name));
}

}  // namespace

JsonError invalid_type(const Json& value, std::string_view expected) {
  return JsonError(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

JsonError missing_field(std::string_view key) {
  return JsonError(fmt::format("missing field `{}`", key));
}

// Members are written one by one, so after a refusal the earlier ones already hold new values. The
// field list lives only for this call, so no span over it may be kept.
void read_record(const Json& value, const RecordRules& rules, std::initializer_list<FieldReader> fields) {
  if (value.is_object()) return read_object_form(value, rules, fields);
  if (value.is_array()) return read_array_form(value.items(), rules, fields);
  throw invalid_type(value, fmt::format("struct {}", rules.name));
}

// The result refers into `value`, which has to outlive it.
const Json::Array& read_sequence(const Json& value) {
  if (!value.is_array()) throw invalid_type(value, "a sequence");
  return value.items();
}

const Json::Object& read_map(const Json& value) {
  if (!value.is_object()) throw invalid_type(value, "a map");
  return value.members();
}

void read_scalar(const Json& value, Json& out) {
  out = value;
}

void read_scalar(const Json& value, std::string& out) {
  if (!value.is_string()) throw invalid_type(value, "a string");
  out = value.text();
}

void read_scalar(const Json& value, bool& out) {
  if (!value.is_bool()) throw invalid_type(value, "a boolean");
  out = *value.as_bool();
}

void read_scalar(const Json& value, double& out) {
  // Integers pass as well, so 5 is read as 5.0; null does not.
  if (!value.is_number()) throw invalid_type(value, "f64");
  out = *value.as_double();
}

void read_scalar(const Json& value, std::int32_t& out) {
  out = read_integer<std::int32_t>(value, "i32");
}

void read_scalar(const Json& value, std::int64_t& out) {
  out = read_integer<std::int64_t>(value, "i64");
}

void read_scalar(const Json& value, std::uint16_t& out) {
  out = read_integer<std::uint16_t>(value, "u16");
}

void read_scalar(const Json& value, std::uint32_t& out) {
  out = read_integer<std::uint32_t>(value, "u32");
}

void read_scalar(const Json& value, std::uint64_t& out) {
  out = read_integer<std::uint64_t>(value, "u64");
}

}  // namespace pos
