#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pos::api {

// The base URL without its trailing slashes, followed by the path as it is.
std::string api_url(std::string_view base_url, std::string_view path);

// A value made safe for a query or a path segment: only letters, digits and "-._~" stay as they are.
std::string percent_encode_bytes(std::string_view value);

// Scheme and host, and the port unless it is the scheme's default. None when the URL is not absolute.
std::optional<std::string> url_origin(std::string_view url);

struct UrlParts {
  std::string text;    // the whole URL as it would be requested
  std::string origin;  // as `url_origin` gives it
  std::string path;    // without dot segments
  bool names_user = false;
};

// None when the URL is not absolute.
std::optional<UrlParts> parse_url(std::string_view url);

// The reference resolved against the base URL, provided that it stays on that origin and names no user.
std::optional<std::string> resolve_on_same_origin(std::string_view base_url, std::string_view reference);

}  // namespace pos::api
