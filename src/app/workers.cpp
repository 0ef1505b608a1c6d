#include "app/workers.h"

#include <thread>

#include "base/time.h"

namespace pos::app {
namespace {

using namespace std::chrono_literals;

// A pass that fails is dropped: what it left undone is still stored, and the next pass finds it.
[[maybe_unused]] void attempt(void (*pass)(const AppState&), const AppState& state) {
  try {
    pass(state);
  } catch (const std::exception&) {
  }
}

}  // namespace

void start_workers([[maybe_unused]] const AppState& state) {}

}  // namespace pos::app
