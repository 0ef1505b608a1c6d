#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace pos::fuzz {

// Something that an outsider can feed. `run` may refuse its input with an Error; anything else that it
// throws is a finding, like a sanitizer's report.
struct Target {
  std::vector<std::string> seeds;
  std::function<void(std::string_view input)> run;
};

// For a step that no input may make fail: here an Error is a finding too.
void must_succeed(const std::function<void()>& step);

// Changes one place of the value, so that most inputs get past the JSON reader.
void mutate_json(Json& value, unsigned seed);

Target http_request();
Target group_request();
Target pairing_code();
Target mesh_sale();
Target log_commands();
Target snapshot();
Target consensus_messages();
Target replica_file();
Target cloud_booking();
Target stock_pages();
Target advert_merge();
Target manifest();
Target signature();

}  // namespace pos::fuzz
