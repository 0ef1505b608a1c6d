/*
 * Runs the dispatcher on its real thread pools with a few small commands. One test covers argument
 * decoding and error texts, the other checks that blocked commands leave the remaining lanes
 * working.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "base/testing.h"

namespace pos::app {
namespace {

std::string repeat(std::string_view text, std::optional<std::uint32_t> times) {
  // Throws a standard exception instead of the program's own Error, to show that it too becomes a
  // reply.
  if (text.empty()) throw std::length_error("unexpected");
  return times == 2u ? std::string(text) + std::string(text) : std::string(text);
}

Json echo(const Json& value) {
  return value;
}

// Holds every "poll" and "pull" until the second test counts it down.
std::latch cloud_answers(1);

void wait_for_cloud() {
  cloud_answers.wait();
}

CommandTable sample_commands() {
  CommandTable table;
  table.concurrent("repeat", repeat, "text", "times");
  table.in_order("echo", echo, "value");
  table.online_orders("poll", wait_for_cloud);
  table.concurrent("pull", wait_for_cloud);
  return table;
}

std::string call(Dispatcher& dispatcher, std::string_view name, Json arguments) {
  // Shared with the callback, because the waiting thread may wake and return while the worker is
  // still inside `set_value`.
  const auto reply = std::make_shared<std::promise<Reply>>();
  dispatcher.dispatch_command(name, std::move(arguments),
                              [reply](Reply outcome) { reply->set_value(outcome); });
  return reply->get_future().get().text;
}

TEST(Dispatcher, DecodesArgumentsInOrderAndSurvivesEveryFailure) {
  const AppState state;
  Dispatcher dispatcher(state, sample_commands());
  // The third case has two faults, a missing "text" and a negative "times"; "text" is reported
  // because it is decoded first. "Echo" shows that names are case-sensitive.
  const std::tuple<const char*, Json, const char*> cases[] = {
      {"repeat", R"({"text":"a","times":2,"other":1})"_json, R"("aa")"},
      {"repeat", R"({"text":"a","times":null})"_json, R"("a")"},
      {"repeat", R"({"times":-1})"_json,
       "invalid args `text` for command `repeat`: command repeat missing required key text"},
      {"repeat", R"({"text":"a","times":-1})"_json,
       "invalid args `times` for command `repeat`: invalid value: integer `-1`, expected u32"},
      {"repeat", R"({"text":""})"_json, "unexpected"},
      {"echo", R"({"value":null})"_json, "null"},
      {"Echo", nullptr, "Command Echo not found"}};
  for (const auto& [name, arguments, reply] : cases) EXPECT_EQ(call(dispatcher, name, arguments), reply);
}

TEST(Dispatcher, AHangingCloudHoldsUpNoOtherLane) {
  const AppState state;
  std::vector<std::string> replies;
  std::vector<std::string> expected;
  // Declared after the vectors, so it is destroyed before them and no callback outlives what it
  // captures.
  Dispatcher dispatcher(state, sample_commands());
  // Ten polls block the only online-orders thread, one running and nine queued, and ten pulls each
  // hold a concurrent thread.
  for (int i = 0; i < 20; ++i)
    dispatcher.dispatch_command(i % 2 ? "poll" : "pull", nullptr, [](const Reply&) {});
  for (int i = 0; i < 100; ++i) {
    expected.push_back(std::to_string(i));
    dispatcher.dispatch_command("echo", Json::object({{"value", i}}),
                                [&](Reply r) { replies.push_back(r.text); });
  }
  // The in-order lane has one thread, so once this call answers, the hundred before it have
  // replied and the vector can be read without a lock.
  call(dispatcher, "echo", R"({"value":0})"_json);
  EXPECT_EQ(replies, expected);
  // Shares its lane with the blocked pulls, so it needs a further thread there.
  EXPECT_EQ(call(dispatcher, "repeat", R"({"text":"a"})"_json), R"("a")");
  // Must come before the dispatcher is destroyed, since its destructor waits for the blocked
  // calls.
  cloud_answers.count_down();
}

}  // namespace
}  // namespace pos::app
