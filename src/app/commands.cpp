#include "app/commands.h"

#include "base/debug_log.h"
#include "db/device.h"

namespace pos::app {
namespace {

struct Readiness {
  std::string mode = "phase-two-local-first";
  bool local_database_ready = true;
  bool live_api_ready = true;
  bool sync_ready = true;

  static constexpr auto json() {
    return record("Readiness", field("mode", &Readiness::mode),
                  field("localDatabaseReady", &Readiness::local_database_ready),
                  field("liveApiReady", &Readiness::live_api_ready),
                  field("syncReady", &Readiness::sync_ready));
  }
};

Readiness phase_one_status() {
  return {};
}

void exit_program(const AppState& state) {
  state.host.request_exit();
}

}  // namespace

CommandTable all_commands() {
  CommandTable table;

  // The program
  table.in_order("pos_exit", exit_program);
  table.in_order("pos_phase_one_status", phase_one_status);
  table.in_order("pos_debug_drain", drain_debug_log);
  table.in_order("pos_debug_configure", configure_debug_log, "enabled");
  table.in_order("pos_device_id", db::device_id);

  // Sign-in and the account

  // The catalogue and batch stock

  // Pricing

  // Registers, the cart and sales

  // Refunds

  // Cashier activity

  // The counter group

  // Sync

  // Online orders

  // Management

  // Updates

  return table;
}

}  // namespace pos::app
