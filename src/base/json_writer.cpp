/*
 * Turns a Json value into compact text, appending to a string that the caller owns. dump() starts
 * from an empty string and dump_to() calls itself for nested arrays and objects, while strings and
 * floating numbers go through write_json_string and write_json_double. Those two can also be
 * called directly, and they append in the same way.
 */
#include <charconv>
#include <cmath>

#include "base/json.h"

namespace pos {
namespace {

// The shortest digits that read back as `magnitude`, and the decimal exponent of the first.
std::pair<std::string, int> shortest_digits(double magnitude) {
  char buffer[32];
  // The longest result takes 23 characters, 17 digits with a point and an exponent such as e-308.
  // to_chars adds no terminator, so the end pointer gives the length.
  const auto* end = std::to_chars(buffer, std::end(buffer), magnitude, std::chars_format::scientific).ptr;
  const std::string_view text(buffer, end - buffer);
  const auto e = text.find('e');
  std::string digits(text.substr(0, e));
  std::erase(digits, '.');
  // 1.25e-07 gives the digits 125 and the exponent -7.
  return {digits, std::stoi(std::string(text.substr(e + 1)))};
}

std::string_view short_escape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return {};
  }
}

}  // namespace

void write_json_double(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  // signbit also finds the sign of -0.0, which a comparison with zero would miss.
  if (std::signbit(number)) out += '-';
  auto [digits, exponent] = shortest_digits(std::abs(number));
  // 0.00001 has exponent -5 and is written plainly; 1e-6 falls outside the range and keeps its
  // exponent.
  if (exponent < -5 || exponent > 15) {
    if (digits.size() > 1) digits.insert(1, ".");
    out += digits + (exponent < 0 ? "e" : "e+") + std::to_string(exponent);
  } else if (exponent < 0) {
    out += "0." + std::string(-exponent - 1, '0') + digits;
  } else {
    const std::size_t whole_digits = exponent + 1;
    // 100 has the single digit 1 and exponent 2, so it is padded to 1000 and the point goes in
    // after three digits: 100.0. The zero after the point keeps it from reading back as an
    // integer.
    if (digits.size() <= whole_digits) digits.resize(whole_digits + 1, '0');
    out += digits.insert(whole_digits, ".");
  }
}

void write_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (const auto escape = short_escape(c); !escape.empty()) {
      out += escape;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += c < 0x10 ? "\\u000" : "\\u001";
      out += "0123456789abcdef"[c & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string Json::dump() const {
  std::string out;
  dump_to(out);
  return out;
}

void Json::dump_to(std::string& out) const {
  if (is_null()) {
    out += "null";
  } else if (is_bool()) {
    // Integers have to be tested before numbers, because is_number() holds for them too and 2
    // would become 2.0.
    out += *as_bool() ? "true" : "false";
  } else if (is_integer()) {
    out += as_int() ? std::to_string(*as_int()) : std::to_string(*as_uint());
  } else if (is_number()) {
    write_json_double(out, *as_double());
  } else if (is_string()) {
    write_json_string(out, text());
  } else if (is_array()) {
    out += '[';
    for (const auto& item : items()) {
      // The first item is known by its address, so equal items still get their commas.
      if (&item != &items().front()) out += ',';
      item.dump_to(out);
    }
    out += ']';
  } else {
    out += '{';
    for (const auto& [key, value] : members()) {
      if (&key != &members().begin()->first) out += ',';
      write_json_string(out, key);
      out += ':';
      value.dump_to(out);
    }
    out += '}';
  }
}

}  // namespace pos
