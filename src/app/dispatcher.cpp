/*
 * Takes a call from its command name to a thread of the command's lane and turns the result or the
 * exception into a Reply.
 */
#include "app/dispatcher.h"

#include <fmt/core.h>

#include "base/text.h"

namespace pos::app {
namespace {

Reply run_command(const Command& command, const AppState& state, const Json& arguments) {
  try {
    return {true, command.run(state, arguments)};
  } catch (const std::exception& failure) {
    return {false, failure.what()};
  }
}

}  // namespace

std::string Reply::json_member() const {
  // A value is already JSON text and goes in raw; an error is plain text, so `dump` quotes and
  // escapes it.
  return succeeded ? "\"value\":" + text : "\"error\":" + Json(text).dump();
}

void Dispatcher::dispatch_command(std::string_view name, Json arguments,
                                  const std::function<void(Reply)>& reply) {
  const auto* command = table_.find(name);
  if (command == nullptr) return reply({false, fmt::format("Command {} not found", first_chars(name, 100))});
  try {
    // The arguments are moved into the task, but `reply` is copied, so the handler below can still
    // use it when no thread can be started.
    threads_of(command->lane).post([this, command, reply, arguments = std::move(arguments)] {
      reply(run_command(*command, state_, arguments));
    });
  } catch (const std::system_error& no_thread) {
    reply({false, no_thread.what()});
  }
}

ThreadPool& Dispatcher::threads_of(Lane lane) {
  switch (lane) {
    case Lane::kInOrder: return in_order_;
    case Lane::kOnlineOrders: return online_orders_;
    case Lane::kPictures: return pictures_;
    case Lane::kConcurrent: break;
  }
  return concurrent_;
}

}  // namespace pos::app
