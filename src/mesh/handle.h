#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <mutex>
#include <stop_token>
#include <string_view>

#include "db/app_state.h"
#include "mesh/config.h"
#include "mesh/engine_requests.h"
#include "mesh/heard_standings.h"
#include "mesh/peers.h"

namespace pos::mesh {

// How any thread reaches one engine. It outlives the engine for as long as somebody holds it. Every wait
// here ends within about nine seconds; a request that timed out may still be carried out.
class MeshHandle {
 public:
  MeshHandle(const AppState& app, const Config& config)
      : app(app),
        config(config),
        node_id(parse_node_id(config.node_id)),
        peers(app, config, stop.get_token(), heard) {}

  // Hands a request to whichever counter leads.
  Json submit_to_leader(Json body);
  Json submit_to_local_engine(Json body);

  // Runs `work(state, db)` on the engine thread and returns its result. It must own all that it captures.
  template <class Work>
  auto request_engine(Work work) {
    using Result = std::invoke_result_t<Work, coordinator::CoordinatorState&, db::Connection&>;
    std::packaged_task<Result(coordinator::CoordinatorState&)> task(
        [this, work = std::move(work)](auto& state) {
          auto db = open_mesh_db(app, config);
          return work(state, db);
        });
    auto reply = task.get_future();
    send_engine_request(Local(std::move(task)), "Counter is busy");
    return await(reply, "Local receipt verification pending");
  }

  // Why the engine ended, such as a full disk. Every request that it leaves unanswered tells the cashier.
  void set_failure(std::string_view text);

  // What the owner must hear of this counter's part in the mesh, shown on the sync status; empty when all is
  // well.
  void set_notice(std::string text);
  std::string notice() const;

  // The owner's word that the shop goes on from the copies of its log that its counters hold. Refused unless
  // the engine offers it now (`may_go_on`). Returns when the newest sale that this counter's copy held was
  // taken, if it held any.
  std::optional<std::string> go_on_without_what_was_lost();

  bool leads() const { return leader_id == node_id; }

  // The sales of a history of the shop's log that this counter gave up for the shop's (two histories, see
  // replica_histories.cpp), kept until they are offered to the log again.
  void keep_given_up_sales(const std::vector<std::string>& ids);
  std::vector<std::string> given_up_sales() const;
  void forget_given_up_sales(const std::vector<std::string>& ids);

  const AppState& app;
  const Config config;
  const std::uint64_t node_id;
  std::stop_source stop;
  EngineChannel requests;
  HeardCounters heard;
  // Asked for while this counter's log went back and none leads, and while a log that names only this counter
  // is doubted.
  HeardStandings standings;
  Peers peers;
  std::string damage;  // what was damaged in its copy of the log when the engine started, which was set aside
  // What was found damaged in its copy of the log while the engine ran, which then ended; the engine that
  // starts next sets the file aside. Read once the engine's threads have ended.
  std::string damage_met;

  // Written by the engine thread.
  std::atomic<std::uint64_t> leader_id = 0;  // 0 when none is known
  std::atomic<bool> solo = false;            // while this counter is a mesh of one
  std::atomic<bool> seeded = false;          // once the replicated state has its first stock
  std::atomic<bool> gone_back = false;       // while its copy of the shop's log went back or was set aside
  // From when its copy went back until it next knows a leader, though the copy may find itself whole before:
  // its stock is still the copy's.
  std::atomic<bool> stock_of_a_copy = false;
  // After its start, until a leader or every other voter has told it what its copy of the log lacks.
  std::atomic<bool> awaits_word = false;
  // While its log names only itself and the shop's other counters have not told how far theirs reach.
  std::atomic<bool> unsure_alone = false;
  // While every counter of the shop is on and none can lead, on the counter from whose copy it may go on.
  std::atomic<bool> may_go_on = false;
  // Since the owner's step, until a recount from the cloud is in the log (see stock_debt.h): the index since
  // which it is owed, and whether sales wait for it.
  std::atomic<std::uint64_t> stock_owed_since = 0;
  std::atomic<bool> holds_sales = false;
  // From when the cloud showed that this counter's files went back until the engine thread has made the shop
  // owe itself the cloud's stock for it (see copy_stock.h).
  std::atomic<bool> cloud_found_gone_back = false;
  // The last index in the log, before any message that follows from it is sent; the most until it is known.
  std::atomic<std::uint64_t> last_log_index = UINT64_MAX;
  std::atomic<std::uint64_t> last_log_term = 0;

  // While its copy of the log may be old: whether it took the cloud's stock to bill offline from, and when it
  // last asked (steady milliseconds, 0 before it did).
  std::atomic<bool> copy_took_cloud_stock = false;
  // After the start: whether the log was offered the unsynced sales that the database holds and it lacks, and
  // whether it has taken them all.
  std::atomic<bool> offered_held_sales = false;
  std::atomic<bool> took_back_held_sales = false;
  std::atomic<std::int64_t> cloud_stock_asked_at = 0;
  // How many of the cloud's findings that this counter's files went back it has taken (see copy_stock.h).
  std::atomic<std::uint64_t> cloud_findings_taken = 0;

  std::atomic<std::size_t> last_refresh_digest = 0;  // of the last stock refresh that the leader accepted

 private:
  void send_engine_request(EngineRequest request, std::string_view busy_text);
  Error unanswered(std::string_view text) const;

  template <class Result>
  Result await(std::future<Result>& reply, std::string_view unanswered_text) {
    require(reply.wait_for(std::chrono::seconds(8)) == std::future_status::ready, unanswered_text);
    try {
      return reply.get();
    } catch (const std::future_error&) {
      throw unanswered(unanswered_text);
    }
  }

  mutable std::mutex failure_lock_;
  std::string failure_;
  std::string notice_;
  std::vector<std::string> given_up_sales_;
};

}  // namespace pos::mesh
