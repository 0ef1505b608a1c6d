#pragma once

#include <string>
#include <string_view>

namespace pos::updates {

// Verifies a detached minisign signature, pre-hashed or legacy, and returns its trusted comment.
// The key and the signature are each a whole minisign file in standard base64.
std::string verify_signature(std::string_view bytes, std::string_view signature, std::string_view public_key);

}  // namespace pos::updates
