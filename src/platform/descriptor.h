// For this folder's own use: the system's file descriptors and error numbers.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/error.h"

namespace pos::platform {

class Descriptor {
 public:
  explicit Descriptor(int number = -1) : number_(number) {}
  Descriptor(Descriptor&& other) noexcept : number_(other.release()) {}
  ~Descriptor() {
    if (is_open()) ::close(number_);
  }

  bool is_open() const { return number_ >= 0; }
  int get() const { return number_; }
  int release() { return std::exchange(number_, -1); }

 private:
  int number_;
};

// Fails with the system's text for the last call, which concerned `path`.
inline void require_success(bool succeeded, const std::filesystem::path& path) {
  if (!succeeded) throw Error(std::generic_category().message(errno) + ": " + path.string());
}

}  // namespace pos::platform
