/*
 * One atomic number is the whole gate: 0 is free, a positive number counts leases, and -1 is the
 * exclusive hold. Takers change it by compare-and-exchange and give up when refused; the
 * destructors restore it.
 */
#include "db/gate.h"

#include <atomic>

#include "base/error.h"

namespace pos::db {
namespace {

constexpr int kHeldExclusively = -1;

std::atomic<int> maintenance_gate = 0;  // the number of leases

}  // namespace

std::optional<MaintenanceGuard> MaintenanceGuard::try_take() {
  int leases = maintenance_gate;
  do {
    // A failed exchange reloads `leases`, so a hold taken meanwhile is noticed on the next turn.
    if (leases == kHeldExclusively) return std::nullopt;
  } while (!maintenance_gate.compare_exchange_weak(leases, leases + 1));
  return MaintenanceGuard();
}

MaintenanceGuard::~MaintenanceGuard() {
  if (held_) --maintenance_gate;
}

MaintenanceGuard enter_maintenance_gate() {
  return required(MaintenanceGuard::try_take(), "Factory Reset is in progress. Please wait.");
}

std::optional<ExclusiveHold> ExclusiveHold::try_take() {
  int open = 0;
  if (!maintenance_gate.compare_exchange_strong(open, kHeldExclusively)) return std::nullopt;
  return ExclusiveHold();
}

ExclusiveHold::~ExclusiveHold() {
  if (held_) maintenance_gate = 0;
}

}  // namespace pos::db
