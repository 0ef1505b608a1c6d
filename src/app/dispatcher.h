#pragma once

#include "app/command_table.h"
#include "app/thread_pool.h"

namespace pos::app {

// The outcome of a call: the JSON text of its value, or the plain text of its failure.
struct Reply {
  bool succeeded = false;
  std::string text;

  // `"value":…` or `"error":"…"`, for the host to put into its own JSON object.
  std::string json_member() const;
};

// Runs each call on its command's lane, so that the caller's thread never waits for the work.
// Destroying it waits for the calls in flight.
class Dispatcher {
 public:
  Dispatcher(const AppState& state, CommandTable table) : state_(state), table_(std::move(table)) {}

  // Calls `reply` exactly once, from any thread.
  void dispatch_command(std::string_view name, Json arguments, const std::function<void(Reply)>& reply);

 private:
  ThreadPool& threads_of(Lane lane);

  const AppState& state_;
  const CommandTable table_;
  ThreadPool in_order_{1};
  ThreadPool online_orders_{1};
  ThreadPool concurrent_{512};
  ThreadPool pictures_{4};
};

}  // namespace pos::app
