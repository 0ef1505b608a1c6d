// The rules by which JSON becomes a record, and the wording of every refusal. Used through record.h.
#pragma once

#include "base/json.h"

namespace pos {

struct FieldRules {
  std::string_view key;
  std::string_view alias;
  bool is_optional = false;
  bool has_default = false;
  bool omit_if_absent = false;
};

struct RecordRules {
  std::string_view name;
  bool strict_keys = false;
  bool short_arrays = false;
};

struct FieldReader {
  const FieldRules* rules;
  void* member;
  void (*read)(const Json& value, void* member);
};

void read_record(const Json& value, const RecordRules& rules, std::initializer_list<FieldReader> fields);

const Json::Array& read_sequence(const Json& value);
const Json::Object& read_map(const Json& value);

void read_scalar(const Json& value, Json& out);
void read_scalar(const Json& value, std::string& out);
void read_scalar(const Json& value, bool& out);
void read_scalar(const Json& value, double& out);
void read_scalar(const Json& value, std::int32_t& out);
void read_scalar(const Json& value, std::int64_t& out);
void read_scalar(const Json& value, std::uint16_t& out);
void read_scalar(const Json& value, std::uint32_t& out);
void read_scalar(const Json& value, std::uint64_t& out);

// Reads the member under a key, or the item at an index; a refusal from inside it records that step in its
// path. Nothing is copied unless it fails.
template <class Step, class Read>
void read_at(const Step& step, Read read) {
  try {
    read();
  } catch (JsonError& error) {
    if constexpr (std::integral<Step>) {
      error.path.emplace(error.path.begin(), std::in_place_type<std::size_t>, step);
    } else {
      error.path.emplace(error.path.begin(), std::in_place_type<std::string>, step);
    }
    throw;
  }
}

// For readers written by hand: "invalid type: <what value is>, expected <expected>".
JsonError invalid_type(const Json& value, std::string_view expected);
JsonError missing_field(std::string_view key);

}  // namespace pos
