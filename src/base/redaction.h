#pragma once

#include "base/json.h"

namespace pos {

// A bounded copy without passwords, tokens, or personal and medical data.
Json redact_json(const Json& value, int depth = 0);

bool is_sensitive_key(std::string_view key);

}  // namespace pos
