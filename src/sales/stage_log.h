#pragma once

#include <exception>
#include <optional>
#include <string_view>

#include "base/debug_log.h"

namespace pos::sales {

// Writes a stage's entry to the debug log when it ends, by success or by an exception.
class StageLog {
 public:
  StageLog(std::string_view stage, Stopwatch started, std::optional<Stopwatch> sale_started = std::nullopt)
      : stage_(stage), started_(started), sale_started_(sale_started) {}
  StageLog(const StageLog&) = delete;

  ~StageLog() {
    auto detail = Json::object(
        {{"stage", stage_}, {"durationMs", started_.elapsed_ms()}, {"ok", std::uncaught_exceptions() == 0}});
    if (sale_started_) detail.set("totalMs", sale_started_->elapsed_ms());
    write_debug_entry("sale.stage", detail);
  }

 private:
  std::string_view stage_;
  Stopwatch started_;
  std::optional<Stopwatch> sale_started_;
};

}  // namespace pos::sales
