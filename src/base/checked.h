// Integer arithmetic that gives none in place of overflowing.
#pragma once

#include <optional>
#include <type_traits>

namespace pos {

using Int128 = __int128;

template <class T>
std::optional<T> checked_add(T a, std::type_identity_t<T> b) {
  T result;
  return __builtin_add_overflow(a, b, &result) ? std::nullopt : std::optional(result);
}

template <class T>
std::optional<T> checked_sub(T a, std::type_identity_t<T> b) {
  T result;
  return __builtin_sub_overflow(a, b, &result) ? std::nullopt : std::optional(result);
}

template <class T>
std::optional<T> checked_mul(T a, std::type_identity_t<T> b) {
  T result;
  return __builtin_mul_overflow(a, b, &result) ? std::nullopt : std::optional(result);
}

}  // namespace pos
