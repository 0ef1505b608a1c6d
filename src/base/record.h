// A record lists its fields once; reading and writing follow from that list.
//
//   struct RequestedStock {
//     std::string product_id;
//     std::int64_t quantity = 0;
//
//     static constexpr auto json() {
//       return record("RequestedStock", field("productId", &RequestedStock::product_id),
//                     field("quantity", &RequestedStock::quantity)).refuse_unknown_keys();
//     }
//   };
//
// A field is a text, a boolean, a number, a Json, a record, or an optional, a vector or a map of these.
// A type that needs more provides `static T from_json(const Json&)` and `Json to_json() const` instead.
#pragma once

#include <tuple>

#include "base/json.h"
#include "base/record_reader.h"

namespace pos {

template <class Owner, class T>
struct Field {
  FieldRules rules;
  T Owner::*member;

  // May be missing, and then keeps the member's initial value.
  constexpr Field or_default() const { return with(&FieldRules::has_default, true); }
  // Is not written when it is none or false.
  constexpr Field omit_if_absent() const { return with(&FieldRules::omit_if_absent, true); }
  // Is also read under another key.
  constexpr Field alias(std::string_view key) const { return with(&FieldRules::alias, key); }

 private:
  template <class Rule>
  constexpr Field with(Rule FieldRules::*rule, Rule value) const {
    auto changed = *this;
    changed.rules.*rule = value;
    return changed;
  }
};

template <class... Fields>
struct Record {
  RecordRules rules;
  std::tuple<Fields...> fields;

  constexpr Record refuse_unknown_keys() const { return {{rules.name, true, rules.short_arrays}, fields}; }
  // The array form may end before optional fields.
  constexpr Record allow_short_arrays() const { return {{rules.name, rules.strict_keys, true}, fields}; }
};

template <class T, template <class...> class Template>
inline constexpr bool is_a = false;
template <template <class...> class Template, class... Arguments>
inline constexpr bool is_a<Template<Arguments...>, Template> = true;

template <class T>
concept HasFields = requires {
  T::json();
};

template <class Owner, class T>
constexpr Field<Owner, T> field(std::string_view key, T Owner::*member) {
  return {{.key = key, .is_optional = is_a<T, std::optional>}, member};
}

template <class... Fields>
constexpr Record<Fields...> record(std::string_view name, Fields... fields) {
  return {{.name = name}, {fields...}};
}

// Reads a T, from its object or array form; throws JsonError with the reason.
template <class T>
T from_json(const Json& value);

// The value form, in which members are in byte order of their keys.
template <class T>
Json to_json(const T& value);

// Appends the compact text, in which a record's members are in field order.
template <class T>
void write_json(std::string& out, const T& value);

template <class T>
std::string to_json_text(const T& value) {
  std::string out;
  write_json(out, value);
  return out;
}

// A refusal ends with the line and column where reading stopped.
template <class T>
T from_json_text(std::string_view text, Json::RepeatedKeys repeated_keys = Json::RepeatedKeys::kKeepLast) {
  const Json value = Json::parse(text, repeated_keys);
  try {
    return from_json<T>(value);
  } catch (const JsonError& error) {
    throw Json::locate(error, text);
  }
}

namespace detail {

template <class T>
void read_member(const Json& value, void* member) {
  *static_cast<T*>(member) = from_json<T>(value);
}

template <class T>
FieldReader field_reader(const FieldRules& rules, T& member) {
  return {&rules, &member, read_member<T>};
}

template <class T>
bool is_omitted(const FieldRules& rules, const T& member) {
  if constexpr (is_a<T, std::optional> || std::same_as<T, bool>) return rules.omit_if_absent && !member;
  return false;
}

// Calls visit(key, member) for each member that is written.
template <class T, class Visit>
void visit_written_members(const T& value, Visit visit) {
  if constexpr (HasFields<T>) {
    static constexpr auto kRecord = T::json();
    const auto visit_field = [&](const FieldRules& rules, const auto& member) {
      if (!is_omitted(rules, member)) visit(rules.key, member);
    };
    std::apply([&](const auto&... field) { (visit_field(field.rules, value.*field.member), ...); },
               kRecord.fields);
  } else {
    for (const auto& [key, member] : value) visit(key, member);
  }
}

}  // namespace detail

template <class T>
T from_json(const Json& value) {
  T result{};
  if constexpr (HasFields<T>) {
    static constexpr auto kRecord = T::json();
    std::apply(
        [&](const auto&... field) {
          read_record(value, kRecord.rules, {detail::field_reader(field.rules, result.*field.member)...});
        },
        kRecord.fields);
  } else if constexpr (requires { T::from_json(value); }) {
    result = T::from_json(value);
  } else if constexpr (is_a<T, std::optional>) {
    if (!value.is_null()) result.emplace(from_json<typename T::value_type>(value));
  } else if constexpr (is_a<T, std::vector>) {
    result.reserve(value.items().size());
    for (const auto& item : read_sequence(value)) {
      read_at(result.size(), [&] { result.push_back(from_json<typename T::value_type>(item)); });
    }
  } else if constexpr (is_a<T, std::map>) {
    for (const auto& member : read_map(value)) {
      read_at(member.first,
              [&] { result[member.first] = from_json<typename T::mapped_type>(member.second); });
    }
  } else {
    read_scalar(value, result);
  }
  return result;
}

template <class T>
Json to_json(const T& value) {
  if constexpr (HasFields<T> || is_a<T, std::map>) {
    auto object = Json::object();
    detail::visit_written_members(value,
                                  [&](std::string_view key, const auto& m) { object.set(key, to_json(m)); });
    return object;
  } else if constexpr (requires { value.to_json(); }) {
    return value.to_json();
  } else if constexpr (is_a<T, std::optional>) {
    return value ? to_json(*value) : Json();
  } else if constexpr (is_a<T, std::vector>) {
    auto array = Json::array();
    for (const auto& item : value) array.push_back(to_json(item));
    return array;
  } else {
    return value;
  }
}

template <class T>
void write_json(std::string& out, const T& value) {
  if constexpr (HasFields<T> || is_a<T, std::map>) {
    out += '{';
    detail::visit_written_members(value, [&](std::string_view key, const auto& member) {
      if (out.back() != '{') out += ',';
      write_json_string(out, key);
      out += ':';
      write_json(out, member);
    });
    out += '}';
  } else if constexpr (is_a<T, std::optional>) {
    value ? write_json(out, *value) : Json().dump_to(out);
  } else if constexpr (is_a<T, std::vector>) {
    out += '[';
    for (const auto& item : value) {
      if (out.back() != '[') out += ',';
      write_json(out, item);
    }
    out += ']';
  } else if constexpr (std::same_as<T, Json>) {
    value.dump_to(out);
  } else {
    to_json(value).dump_to(out);
  }
}

}  // namespace pos
