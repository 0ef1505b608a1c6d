// The core without a window, for tests and development. It speaks one JSON object a line:
//
//   in   {"id":1,"command":"pos_search_products","args":{"query":"milk"}}
//   out  {"id":1,"value":[...]}   or   {"id":1,"error":"text"}   or   {"event":"name","payload":...}
//
// It ends when its input ends. `--speed N` divides the background workers' waits by N. `--kept-sales N`
// makes the shop's state forget acknowledged sales after N of them; every counter of a shop must be given
// the same.
#include <csignal>
#include <iostream>

#include "app/commands.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "base/text.h"
#include "base/time.h"
#include "coordinator/forgetting.h"

namespace pos {
namespace {

std::mutex output_mutex;
std::atomic<bool> exit_requested = false;

void print_line(const std::string& line) {
  const std::lock_guard lock(output_mutex);
  std::cout << line << std::endl;
}

void print_reply(const Json& id, const app::Reply& reply) {
  print_line("{\"id\":" + id.dump() + "," + reply.json_member() + "}");
}

void print_event(std::string_view event, const Json& payload) {
  print_line(Json::object({{"event", event}, {"payload", payload}}).dump());
}

void handle_line(app::Dispatcher& dispatcher, const std::string& line) {
  Json call;
  try {
    call = Json::parse(line);
  } catch (const JsonError& error) {
    // The caller can tell which call failed when its id came before the fault.
    const Json before = Json::read_before_error(line);
    return print_reply(before.is_object() ? before["id"] : nullptr, {false, error.what()});
  }
  dispatcher.dispatch_command(call["command"].text(), call["args"],
                              [id = call["id"]](const app::Reply& reply) {
                                print_reply(id, reply);
                                if (exit_requested) std::_Exit(0);
                              });
}

void read_options(const std::vector<std::string_view>& options) {
  constexpr std::string_view kUsage = "usage: brimvale-pos-headless [--speed N] [--kept-sales N]";
  require(options.size() % 2 == 0, kUsage);
  for (std::size_t at = 0; at < options.size(); at += 2) {
    const auto number = parse_int(options[at + 1]);
    if (options[at] == "--speed" && number >= 1 && number <= 10'000) {
      set_worker_speed(static_cast<int>(*number));
    } else if (options[at] == "--kept-sales" && number >= 1) {
      coordinator::set_kept_acknowledged_sales(static_cast<std::size_t>(*number));
    } else {
      throw Error(std::string(kUsage));
    }
  }
}

void serve_standard_input() {
  const auto& state = app::setup_app({.emit = print_event, .request_exit = [] { exit_requested = true; }});
  app::Dispatcher dispatcher(state, app::all_commands());
  for (std::string line; std::getline(std::cin, line);) handle_line(dispatcher, line);
}

}  // namespace
}  // namespace pos

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  try {
    pos::read_options({argv + 1, argv + argc});
    pos::serve_standard_input();
  } catch (const std::exception& failure) {
    std::cerr << "Brimvale POS cannot start: " << failure.what() << std::endl;
    std::_Exit(1);
  }
  std::_Exit(0);
}
