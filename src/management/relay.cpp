/*
 * Checks a request from the page against the allow-list, sends it once through the shared HTTP
 * client and turns the answer into JSON or an error. The media origin is answered from the
 * configured API address, with nothing sent. An upload is decoded from base64 and rebuilt as a
 * multipart POST.
 */
#include "management/relay.h"

#include <fmt/core.h>

#include "api/request.h"
#include "base/bytes.h"
#include "base/text.h"
#include "base/uuid.h"

namespace pos::management {
namespace {

constexpr std::size_t kMaxImageBytes = 10 * 1024 * 1024;
// Base64 takes 4 characters for 3 bytes, so an image of 10,485,760 bytes needs 13,981,016
// characters, which fits. Longer text is refused before memory is spent on decoding it.
constexpr std::size_t kMaxImageTextBytes = 14 * 1024 * 1024;
constexpr std::chrono::seconds kUploadTimeout(60);

std::string decode_image(const Json& base64) {
  require(base64.is_string(), "Missing image");
  require(base64.text().size() <= kMaxImageTextBytes, "Image exceeds 10 MB");
  auto image = required(base64_decode(base64.text()), "Invalid image");
  require(image.size() <= kMaxImageBytes, "Image exceeds 10 MB");
  return image;
}

net::HttpRequest as_image_upload(net::HttpRequest post, const Json& request) {
  const auto& mime = request["mime"].text();
  require(is_one_of(mime, {"image/png", "image/jpeg", "image/webp"}), "Unsupported product image type");
  // Dropping the 6 characters of "image/" leaves "png" or "webp"; only JPEG needs an extension of
  // its own.
  const auto extension = mime == "image/jpeg" ? "jpg" : mime.substr(6);
  // A new UUID each time makes it practically impossible for the boundary to occur within the
  // image's bytes.
  const auto boundary = "brimvale-" + new_uuid();
  post.body = fmt::format(
      "--{0}\r\n"
      "Content-Disposition: form-data; name=\"context\"\r\n\r\n"
      "product\r\n"
      "--{0}\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"product.{1}\"\r\n"
      "Content-Type: {2}\r\n\r\n"
      "{3}\r\n"
      "--{0}--\r\n",
      boundary, extension, mime, decode_image(request["base64"]));
  post.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  post.timeout = kUploadTimeout;
  return post;
}

Json send(const net::HttpRequest& request) {
  try {
    const auto response = api::shared_http_client().send(request);
    // Parsed before the status is looked at, so an error page that is not JSON is reported as an
    // unconfirmed response, without its status.
    auto reply = Json::parse(response.body);
    if (response.ok()) return reply;
    throw api::ApiError::http(response.status,
                              reply.contains("message") ? reply["message"].dump() : reply.dump());
  } catch (const net::TransportError& error) {
    throw api::ApiError::network(error.text());
  } catch (const JsonError& error) {
    throw Error(fmt::format("API response could not be confirmed: {}", error.text()));
  }
}

}  // namespace

Json proxy_management_request(const AppState& state, std::string_view token, const Json& request,
                              RelayMode mode) {
  const auto path = required(request["path"].as_string(), "Missing catalog path");
  const auto method = request["method"].as_string().value_or("GET");
  // Path and method are used below just as they were checked here; changing either afterwards
  // would bypass the list.
  require(is_relayed(mode, method, path), "Unsupported management request");
  if (path == kMediaOriginPath) {
    return Json::object({{"origin", required(api::url_origin(state.api_base_url), "Invalid API address")}});
  }
  if (method == "UPLOAD")
    return send(as_image_upload(api::to_http_request(state, {"POST", path, token}), request));
  // A GET carries no body, even if the page supplied one.
  return send(
      api::to_http_request(state, {method, path, token, method == "GET" ? nullptr : &request["body"]}));
}

}  // namespace pos::management
