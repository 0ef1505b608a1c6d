#include "mesh/standings.h"

#include "base/time.h"
#include "mesh/replica/restore_timings.h"

namespace pos::mesh {
namespace {

std::optional<Standing> read_standing(const Json& answer) {
  const auto gone_back = answer["goneBack"].as_bool();
  const auto term = answer["lastTerm"].as_uint();
  const auto index = answer["lastIndex"].as_uint();
  if (!gone_back || !term || !index) return std::nullopt;
  return Standing{*gone_back, {*term, *index}};
}

void ask_each_other_counter(MeshHandle& engine) {
  for (const auto node : engine.standings.asked_about()) {
    try {
      if (const auto standing = read_standing(engine.peers.post(node, "/contact", Json::object())))
        engine.standings.heard(node, *standing);
    } catch (const Error&) {
      // Not heard: it may be off, and may hold what the others lack.
    }
  }
}

}  // namespace

Json tell_standing(const MeshHandle& engine) {
  return Json::object({{"goneBack", engine.gone_back.load()},
                       {"lastIndex", engine.last_log_index.load()},
                       {"lastTerm", engine.last_log_term.load()}});
}

void ask_how_the_others_stand(MeshHandle& engine) {
  while (worker_wait(kAskStandingsEvery, engine.stop.get_token())) {
    if ((engine.gone_back && engine.leader_id == 0) || engine.unsure_alone) ask_each_other_counter(engine);
  }
}

}  // namespace pos::mesh
