/*
 * Sends the leader what it must know of this counter's copy of the state. Both functions do
 * nothing for a counter that its own roster does not list.
 */
#include "mesh/announcement.h"

#include "coordinator/command.h"
#include "coordinator/forgetting.h"

namespace pos::mesh {

bool announce_forgetting(MeshHandle& engine) {
  if (engine.config.own_member() == nullptr) return false;
  if (engine.request_engine([](auto& state, auto&) { return state.from_the_version_before; })) {
    engine.submit_to_leader(Json::object({{"kind", kWaitsForSnapshot}, {"nodeId", engine.config.node_id}}));
    return false;
  }
  const auto is_recorded = [&] {
    return engine.request_engine([node = engine.node_id](auto& state, auto&) {
      return coordinator::has_announced_forgetting(state, node);
    });
  };
  // Looking first keeps a repeated call from adding the command again. The second look decides the
  // result, because submitting alone does not prove that the state holds the announcement.
  if (is_recorded()) return true;
  engine.submit_to_leader(coordinator::command_to_value(coordinator::Forgets{engine.node_id}));
  return is_recorded();
}

void ask_for_the_entries_it_lacks(MeshHandle& engine) {
  const auto leader = engine.leader_id.load();
  if (engine.config.own_member() == nullptr || !engine.gone_back || leader == 0 || leader == engine.node_id)
    return;
  engine.submit_to_leader(coordinator::command_to_value(coordinator::Read{}));
}

}  // namespace pos::mesh
