// The maintenance gate keeps every database user out of the way of a factory reset or an update.
// Nothing ever waits at it, and leases nest on one thread.
#pragma once

#include <optional>
#include <utility>

namespace pos::db {

// A lease: while one exists, the gate cannot be held exclusively.
class MaintenanceGuard {
 public:
  static std::optional<MaintenanceGuard> try_take();

  MaintenanceGuard(MaintenanceGuard&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  ~MaintenanceGuard();

 private:
  MaintenanceGuard() = default;

  bool held_ = true;
};

// A lease for the whole of a long operation; fails with the text for the operator.
[[nodiscard]] MaintenanceGuard enter_maintenance_gate();

// The exclusive hold: while it exists, every lease is refused.
class ExclusiveHold {
 public:
  static std::optional<ExclusiveHold> try_take();

  ExclusiveHold(ExclusiveHold&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  ~ExclusiveHold();

  // Leaves the gate closed for the life of the process: after an unexpected fault in the middle of the
  // holder's work, or when the program is about to end.
  void keep_closed() { held_ = false; }

 private:
  ExclusiveHold() = default;

  bool held_ = true;
};

}  // namespace pos::db
