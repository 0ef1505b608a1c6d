#include "app/workers.h"

#include <thread>

#include "activity/delivery/pass.h"
#include "base/time.h"
#include "lan/service.h"
#include "mesh/engine.h"
#include "sync/receipts.h"

namespace pos::app {
namespace {

using namespace std::chrono_literals;

// A pass that fails is dropped: what it left undone is still stored, and the next pass finds it.
void attempt(void (*pass)(const AppState&), const AppState& state) {
  try {
    pass(state);
  } catch (const std::exception&) {
  }
}

enum class FirstPass { kAfterPause, kAtOnce };

// Each worker has a thread of its own, so that a slow cloud holds up no other.
void repeat(std::chrono::milliseconds pause, void (*pass)(const AppState&), const AppState& state,
            FirstPass first = FirstPass::kAfterPause) {
  std::thread([=, &state] {
    if (first == FirstPass::kAtOnce) attempt(pass, state);
    for (;;) {
      worker_wait(pause);
      attempt(pass, state);
    }
  }).detach();
}

}  // namespace

void start_workers(const AppState& state) {
  std::thread([&state] { attempt(lan::start_lan_host, state); }).detach();
  repeat(10s, activity::deliver_cashier_activity, state);
  // At once: a lone counter listens for the shop's other counters before it leads, and is done before a
  // cashier can sell.
  repeat(10s, mesh::watch_mesh_readiness, state, FirstPass::kAtOnce);
  repeat(15s, sync::drain_pending_sales, state, FirstPass::kAtOnce);
}

}  // namespace pos::app
