#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include "base/json.h"

namespace pos {

class TokenCache {
 public:
  std::optional<std::string> get() const {
    const std::lock_guard lock(mutex_);
    return token_;
  }

  void set(std::optional<std::string> token) {
    const std::lock_guard lock(mutex_);
    token_ = std::move(token);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> token_;
};

// What the core asks of whatever hosts it: the window, or the headless tool. Any thread may call these.
struct Host {
  std::function<void(std::string_view event, const Json& payload)> emit = [](std::string_view, const Json&) {
  };
  std::function<void()> request_exit = [] {};
  std::function<void()> clear_browsing_data = [] {};
};

// What every command and worker receives. The program's own lives until the process ends.
struct AppState {
  std::filesystem::path db_path;
  std::string api_base_url;
  Host host;
  mutable TokenCache access_token_cache;
  mutable TokenCache refresh_token_cache;
};

}  // namespace pos
