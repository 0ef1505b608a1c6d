#pragma once

#include <functional>

#include "base/record.h"
#include "db/app_state.h"

namespace pos::app {

// Where a command runs. The first two are one thread each, so their commands keep their arrival order. The
// page asks for pictures whenever the products on screen change, so their few threads of their own keep
// a flood of such requests from holding up a search or a sale.
enum class Lane { kInOrder, kOnlineOrders, kConcurrent, kPictures };

struct Command {
  Lane lane;
  // Decodes the arguments, does the work, and returns the JSON text of its result.
  std::function<std::string(const AppState&, const Json& arguments)> run;
};

// The commands by name. A command's work is a plain function: `const AppState&` first if it needs that,
// then one parameter for each key. An optional parameter may be missing; the result may be void.
class CommandTable {
 public:
  void in_order(const char* name, auto work, auto... keys) { add(Lane::kInOrder, name, work, keys...); }
  void online_orders(const char* name, auto work, auto... keys) {
    add(Lane::kOnlineOrders, name, work, keys...);
  }
  void concurrent(const char* name, auto work, auto... keys) { add(Lane::kConcurrent, name, work, keys...); }
  void pictures(const char* name, auto work, auto... keys) { add(Lane::kPictures, name, work, keys...); }

  const Command* find(std::string_view name) const;

 private:
  template <class Parameter>
  using Decoded = std::conditional_t<std::same_as<std::decay_t<Parameter>, std::string_view>, std::string,
                                     std::decay_t<Parameter>>;

  [[noreturn]] static void refuse(std::string_view command, std::string_view key, std::string_view reason);
  [[noreturn]] static void refuse_missing(std::string_view command, std::string_view key);

  template <class T>
  static T read_argument(std::string_view command, const Json& arguments, std::string_view key) {
    if (!is_a<T, std::optional> && !arguments.contains(key)) refuse_missing(command, key);
    try {
      return from_json<T>(arguments[key]);
    } catch (const JsonError& error) {
      refuse(command, key, error.text());
    }
  }

  template <class Result, class... Parameters>
  void add(Lane lane, const char* name, Result (*work)(const AppState&, Parameters...), auto... keys) {
    add_decoding<Parameters...>(lane, name, work, keys...);
  }

  template <class Result, class... Parameters>
  requires(!(std::same_as<Parameters, const AppState&> ||
             ...)) void add(Lane lane, const char* name, Result (*work)(Parameters...), auto... keys) {
    const auto without_state = [work](const AppState&, Parameters... values) { return work(values...); };
    add_decoding<Parameters...>(lane, name, without_state, keys...);
  }

  template <class... Parameters>
  void add_decoding(Lane lane, const char* name, auto work, auto... keys) {
    static_assert(sizeof...(Parameters) == sizeof...(keys), "a command needs one key for each parameter");
    insert(name, {lane, [=](const AppState& state, [[maybe_unused]] const Json& arguments) -> std::string {
                    // Braces decode from left to right.
                    std::tuple<Decoded<Parameters>...> values{
                        read_argument<Decoded<Parameters>>(name, arguments, keys)...};
                    const auto call = [&](auto&... value) { return work(state, std::move(value)...); };
                    if constexpr (std::is_void_v<decltype(std::apply(call, values))>) {
                      std::apply(call, values);
                      return "null";
                    } else {
                      return to_json_text(std::apply(call, values));
                    }
                  }});
  }

  void insert(const char* name, Command command);

  std::map<std::string_view, Command> commands_;
};

}  // namespace pos::app
