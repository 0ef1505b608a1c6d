/*
 * Both ends of the "/contact" exchange: one side puts this counter's log position into JSON, the
 * other polls counters in a loop and passes what it parses to `engine.standings`. The key names
 * must stay the same on both sides.
 */
#include "mesh/standings.h"

#include "base/bytes.h"
#include "base/time.h"
#include "mesh/replica/restore_timings.h"

namespace pos::mesh {
namespace {

std::optional<Standing> read_standing(const Json& answer) {
  const auto gone_back = answer["goneBack"].as_bool();
  const auto term = answer["lastTerm"].as_uint();
  const auto index = answer["lastIndex"].as_uint();
  // An empty object fails here, so its sender stays unheard instead of counting as a copy at term
  // 0, index 0.
  if (!gone_back || !term || !index) return std::nullopt;
  return Standing{*gone_back, {*term, *index}};
}

// What the counter remembers of each counter's run; none from the version before.
std::string read_what_it_saw(const Json& answer) {
  // Bad base64 gives the same empty string as a missing field, and the standing is still heard.
  const auto seen = answer["seen"].as_string();
  return seen ? base64_decode(*seen).value_or("") : "";
}

void ask_each_other_counter(MeshHandle& engine) {
  for (const auto node : engine.standings.asked_about()) {
    // Caught inside the loop, so that one failing counter does not keep the rest from being asked.
    try {
      const auto answer = engine.peers.post(node, "/contact", Json::object());
      if (const auto standing = read_standing(answer))
        engine.standings.heard(node, *standing, read_what_it_saw(answer));
    } catch (const Error&) {
      // Not heard: it may be off, and may hold what the others lack.
    }
  }
}

}  // namespace

Json tell_standing(const MeshHandle& engine) {
  auto standing = Json::object({{"goneBack", engine.gone_back.load()},
                                {"lastIndex", engine.last_log_index.load()},
                                {"lastTerm", engine.last_log_term.load()}});
  if (const auto seen = engine.standings.what_it_saw(); !seen.empty())
    standing.set("seen", base64_encode(seen));
  return standing;
}

void ask_how_the_others_stand(MeshHandle& engine) {
  while (worker_wait(kAskStandingsEvery, engine.stop.get_token())) {
    // `unsure_alone` asks even when a leader is known; the other two flags count only while
    // `leader_id` is 0.
    if (((engine.gone_back || engine.awaits_word) && engine.leader_id == 0) || engine.unsure_alone)
      ask_each_other_counter(engine);
  }
}

}  // namespace pos::mesh
