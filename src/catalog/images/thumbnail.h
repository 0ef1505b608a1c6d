#pragma once

#include <string>
#include <string_view>

namespace pos::catalog {

// The picture as a PNG whose longer side is 160 pixels. Fails when it cannot be decoded or is too large.
std::string make_product_thumbnail(std::string_view bytes);

}  // namespace pos::catalog
