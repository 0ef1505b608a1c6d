/*
 * Decides whether a method and path may be relayed, using one fixed table for each mode. The path
 * is first screened for forbidden characters, then cut at its query string, split at the slashes
 * and compared with the patterns segment by segment. The media origin path is settled before the
 * tables, since neither lists it.
 */
#include <algorithm>

#include "base/text.h"
#include "base/uuid.h"
#include "management/relay.h"

namespace pos::management {
namespace {

struct Allowed {
  // Separated by single spaces. UPLOAD is no HTTP method: the relay sends it as a POST with an
  // image.
  std::string_view methods;
  std::string_view path;
};

// The order of entries does not matter, because a word such as "capabilities" is no UUID and so
// cannot match the {uuid} entry beside it.
constexpr Allowed kManagementRequests[] = {
    {"GET", "/merchant/store"},
    {"GET", "/merchant/pos/products/search"},
    {"GET", "/merchant/purchases"},
    {"GET", "/merchant/purchases/capabilities"},
    {"GET", "/merchant/purchases/products"},
    {"GET", "/merchant/purchases/products/{uuid}"},
    {"GET", "/merchant/purchases/returns"},
    {"GET", "/merchant/purchases/{uuid}"},
    {"PATCH", "/merchant/purchases/{uuid}/metadata"},
    {"GET", "/merchant/inventory/{uuid}"},
    {"GET", "/merchant/inventory/{uuid}/batches"},
    {"GET", "/merchant/inventory/{uuid}/movements"},
    {"GET POST", "/merchant/vendors"},
    {"GET PATCH", "/merchant/vendors/{uuid}"},
    {"PATCH", "/merchant/vendors/{uuid}/status"},
};

// The modes share no entries, so a path needed in both, such as /merchant/vendors, has to stand in
// both tables.
constexpr Allowed kCatalogRequests[] = {
    {"GET UPLOAD", "/merchant/media"},
    {"GET POST", "/merchant/vendors"},
    {"GET POST", "/merchant/categories"},
    {"PATCH", "/merchant/categories/{uuid}"},
    {"GET POST PATCH DELETE", "/merchant/product-lookups"},
    {"GET POST", "/merchant/products"},
    {"GET", "/merchant/products/visibility-allowance"},
    {"GET PATCH", "/merchant/products/{uuid}"},
    {"PATCH", "/merchant/products/{uuid}/status"},
    {"POST", "/merchant/products/{uuid}/media"},
    {"DELETE", "/merchant/products/{uuid}/media/{uuid}/link"},
    {"POST", "/merchant/products/{uuid}/stock-units/correction-preview"},
    {"POST", "/merchant/products/{uuid}/stock-units/correction-confirm"},
    {"GET", "/merchant/retail/definitions"},
    {"POST", "/merchant/retail/definitions/attributes"},
    {"POST", "/merchant/retail/definitions/values"},
    {"POST", "/merchant/retail/definitions/units"},
    {"POST", "/merchant/retail/families"},
    {"GET PATCH", "/merchant/retail/families/{uuid}"},
    {"GET PATCH", "/merchant/pharmacy/families/{uuid}"},
    {"GET", "/merchant/orders/{uuid}"},
    {"GET", "/merchant/orders/{uuid}/branches"},
    {"POST", "/merchant/orders/{uuid}/transfer"},
};

bool segment_matches(const std::string& pattern, const std::string& segment) {
  return pattern == "{uuid}" ? is_uuid(segment) : pattern == segment;
}

}  // namespace

// A path matches in exactly one spelling, which is the one that permissions are decided on.
bool is_relayed(RelayMode mode, std::string_view method, std::string_view path) {
  // Covers the query string too, so a search text with ".." in it is refused unless the page
  // encodes it.
  if (contains_any(path, {"\\", "#", ".."}) || has_control_character(path)) return false;
  if (path == kMediaOriginPath) return mode == RelayMode::kCatalog && method == "GET";
  // "/merchant/vendors?page=2" is matched as "/merchant/vendors". Without a "?", find returns npos
  // and substr keeps the whole path.
  const auto segments = split(path.substr(0, path.find('?')), '/');
  const auto allows = [&](const Allowed& allowed) {
    // The method must match in its exact case, and equal also needs the same number of segments,
    // so a longer path does not pass on the strength of its beginning.
    return std::ranges::count(split(allowed.methods, ' '), method) > 0 &&
           std::ranges::equal(split(allowed.path, '/'), segments, segment_matches);
  };
  return mode == RelayMode::kManagement ? std::ranges::any_of(kManagementRequests, allows)
                                        : std::ranges::any_of(kCatalogRequests, allows);
}

}  // namespace pos::management
