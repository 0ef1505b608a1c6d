#pragma once

#include <string_view>

#include "db/app_state.h"
#include "lan/records.h"

namespace pos::lan {

// The coordinator may have carried the request out, but has not said so.
class OutcomeUnknown : public Error {
 public:
  using Error::Error;
};

// Finds the coordinator and posts to it, trusting the binding's certificate alone; takes up to about ten
// seconds. The coordinator's refusal is thrown with its text, as a SaleRefusal when it is final.
Json post_to_coordinator(const AppState& app, const LanConfig& config, std::string_view path,
                         const Json& body);

}  // namespace pos::lan
