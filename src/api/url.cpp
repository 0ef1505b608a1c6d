/*
 * Builds, encodes and compares URLs, leaving the parsing to libcurl's URL API. Url wraps one curl
 * handle, whose parts are read after a successful `follow`. Following a second reference on the
 * same handle resolves it against the first, which resolve_on_same_origin relies on.
 */
#include "api/url.h"

#include <curl/curl.h>

#include <memory>

#include "base/bytes.h"
#include "base/text.h"

namespace pos::api {
namespace {

class Url {
 public:
  // The first reference must be absolute; a later one is resolved against what came before.
  bool follow(std::string_view reference) {
    return !has_control_character(reference) &&
           curl_url_set(handle_.get(), CURLUPART_URL, replace_all(std::string(reference), " ", "%20").c_str(),
                        0) == CURLUE_OK;
  }

  // None when curl has no such part. With the default flag that includes port 443 of an https URL,
  // so `origin` leaves it out.
  std::optional<std::string> part(CURLUPart which, unsigned flags = CURLU_NO_DEFAULT_PORT) const {
    char* text = nullptr;
    if (curl_url_get(handle_.get(), which, &text, flags) != CURLUE_OK) return std::nullopt;
    // The text is copied into the result before the temporary pointer frees curl's buffer.
    return std::unique_ptr<char, decltype(&curl_free)>(text, curl_free).get();
  }

  // The host is lowercased so that origins can be compared as plain text: SHOP with port 443 and
  // shop without a port are equal under https.
  std::string origin() const {
    const auto port = part(CURLUPART_PORT);
    const auto host = ascii_lower(part(CURLUPART_HOST).value_or(""));
    return part(CURLUPART_SCHEME).value_or("") + "://" + host + (port ? ":" + *port : "");
  }

  bool names_user() const { return part(CURLUPART_USER) || part(CURLUPART_PASSWORD); }

 private:
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle_{curl_url(), curl_url_cleanup};
};

bool is_unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         contains("-._~", {&c, 1});
}

}  // namespace

std::string api_url(std::string_view base_url, std::string_view path) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return std::string(base_url).append(path);
}

std::string percent_encode_bytes(std::string_view value) {
  std::string encoded;
  for (const char byte : value) {
    if (is_unreserved(byte)) {
      encoded += byte;
    } else {
      // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9".
      encoded.append("%").append(ascii_upper(to_hex({&byte, 1})));
    }
  }
  return encoded;
}

std::optional<std::string> url_origin(std::string_view url) {
  Url parsed;
  return parsed.follow(url) ? std::optional(parsed.origin()) : std::nullopt;
}

std::optional<UrlParts> parse_url(std::string_view url) {
  Url parsed;
  if (!parsed.follow(url)) return std::nullopt;
  // Flag 0 keeps a default port that was written out in the text, although the origin drops it.
  return UrlParts{.text = parsed.part(CURLUPART_URL, 0).value_or(""),
                  .origin = parsed.origin(),
                  .path = parsed.part(CURLUPART_PATH).value_or(""),
                  .names_user = parsed.names_user()};
}

std::optional<std::string> resolve_on_same_origin(std::string_view base_url, std::string_view reference) {
  Url url;
  if (!url.follow(base_url)) return std::nullopt;
  // Taken before the second `follow`, which overwrites the handle.
  const auto origin = url.origin();
  if (!url.follow(reference) || url.origin() != origin) return std::nullopt;
  // The origin text holds no user or password, so they need a check of their own.
  if (url.names_user()) return std::nullopt;
  return url.part(CURLUPART_URL);
}

}  // namespace pos::api
