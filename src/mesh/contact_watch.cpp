#include "mesh/contact_watch.h"

#include <algorithm>

#include "base/time.h"
#include "coordinator/open_sales.h"

namespace pos::mesh {

void record_watch_pass(db::Connection& db, const WatchPass& pass) {
  const auto longest_gap = std::chrono::milliseconds(kLongestWatchGap).count();
  auto transaction = db.begin_immediate();
  for (const auto& node : pass.others) {
    db.run("INSERT OR IGNORE INTO mesh_peer_contacts(node_id,watched_since,watched_at) VALUES(?1,?2,?2)",
           node, pass.now_ms);
    if (pass.heard.contains(node)) {
      db.run("UPDATE mesh_peer_contacts SET watched_at=?2,heard_at=?2,silent_ms=0 WHERE node_id=?1", node,
             pass.now_ms);
      continue;
    }
    // Relative, so that a pass never undoes what another writer has added meanwhile.
    db.run(
        "UPDATE mesh_peer_contacts SET silent_ms=silent_ms+(CASE WHEN ?3 AND ?2>watched_at AND ?2-watched_at<=?4 "
        "THEN ?2-watched_at ELSE 0 END),watched_at=MAX(watched_at,?2) WHERE node_id=?1",
        node, pass.now_ms, pass.mesh_works, longest_gap);
  }
  const auto open_sales = Json(pass.open_sales).dump();
  db.run("DELETE FROM mesh_sales_seen WHERE request_id NOT IN (SELECT value FROM json_each(?1))", open_sales);
  db.run("INSERT OR IGNORE INTO mesh_sales_seen SELECT value,?2 FROM json_each(?1)", open_sales, pass.now_ms);
  transaction.commit();
}

void watch_other_counters(MeshHandle& engine) {
  auto [members, open_sales] = engine.request_engine([](auto& state, auto&) {
    return std::pair(state.members, coordinator::list_licensed_open_sales(state));
  });
  const std::uint64_t leader = engine.leader_id;
  WatchPass pass;
  const auto self =
      std::ranges::find(members, engine.node_id, [](const auto& m) { return parse_node_id(m.id); });
  for (const auto& sale : open_sales) {
    if (self == members.end() || sale.device_id != self->device_id)
      pass.open_sales.push_back(sale.request_id);
  }
  std::erase_if(members, [&](const auto& member) { return parse_node_id(member.id) == engine.node_id; });
  for (const auto& member : members) {
    pass.others.push_back(member.id);
    const auto node = parse_node_id(member.id);
    if (engine.heard.contains(node)) continue;
    try {
      engine.peers.post(node, "/contact", Json::object());
    } catch (const Error&) {
      // An answer of any kind counts, and the peers have noted it; silence is what the pass records.
    }
  }
  const auto heard = engine.heard.take();
  pass.mesh_works = leader != 0 && (leader == engine.node_id || heard.contains(leader));
  for (const auto& member : members) {
    if (heard.contains(parse_node_id(member.id))) pass.heard.insert(member.id);
  }
  pass.now_ms = unix_millis(now());
  auto db = open_mesh_db(engine.app, engine.config);
  record_watch_pass(db, pass);
}

bool leader_heard_lately(MeshHandle& engine, const std::string& node_id) {
  const Json question = Json::object({{"nodeId", node_id}});
  const std::uint64_t leader = engine.leader_id;
  require(leader != 0, "No counter leads the shop's counters now");
  const Json answer = leader == engine.node_id ? answer_heard_question(engine, question)
                                               : engine.peers.post(leader, "/heard", question);
  return required(answer["heard"].as_bool(), "Missing answer of the leading counter");
}

Json answer_heard_question(const MeshHandle& engine, const Json& body) {
  require(engine.leads(), "This counter is not the active connection");
  require(body["nodeId"].is_string(), "Missing counter identity");
  const auto node = parse_node_id(body["nodeId"].text());
  const bool heard = node == engine.node_id || engine.heard.heard_within(node, worker_period(kWatchInterval));
  return Json::object({{"heard", heard}});
}

}  // namespace pos::mesh
