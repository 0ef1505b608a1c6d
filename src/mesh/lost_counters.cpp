/*
 * Finds the counters that hold open licensed sales, judges which are lost, and gives out a lost
 * one's sales to be settled. The judgement joins the members and open sales in the coordinator's
 * state with the contacts and the sales seen in the database, and list_holding_counters runs it
 * through the engine. find_sales_to_settle judges afresh and then asks the leader as well;
 * set_aside_sale submits the outcome for one sale.
 */
#include "mesh/lost_counters.h"

#include <algorithm>

#include "coordinator/command.h"
#include "mesh/contact_watch.h"

namespace pos::mesh {
namespace {

struct Watched {
  std::int64_t quiet_since_ms = 0;  // when it was last heard, or first watched
  std::optional<std::int64_t> heard_at_ms;
  std::int64_t silent_ms = 0;
};

// A counter never heard has a null heard_at, and its quiet then counts from watched_since: watched
// from 5000 and never heard gives 5000, heard at 9000 gives 9000. No row gives nullopt, and
// silence then cannot make the counter lost.
std::optional<Watched> read_watch(db::Connection& db, const std::string& node_id) {
  auto row =
      db.query("SELECT watched_since,heard_at,silent_ms FROM mesh_peer_contacts WHERE node_id=?1", node_id);
  if (!row.next()) return std::nullopt;
  const auto heard_at = row.optional_integer(1);
  return Watched{heard_at.value_or(row.integer(0)), heard_at, row.integer(2)};
}

// A counter that sold after it fell silent here was there all the same. One pass may come and go between its
// last answer and a sale that it made just before it went.
bool sold_before_silence(db::Connection& db, const std::vector<coordinator::LicensedSale>& sales,
                         std::int64_t quiet_since_ms) {
  const auto latest = quiet_since_ms + std::chrono::milliseconds(kLongestWatchGap).count();
  // A sale with no row in mesh_sales_seen fails the test, so one sale whose time is unknown is
  // enough to keep its counter from being lost.
  return std::ranges::all_of(sales, [&](const auto& sale) {
    const auto seen =
        db.find<std::int64_t>("SELECT seen_at FROM mesh_sales_seen WHERE request_id=?1", sale.request_id);
    return seen && *seen <= latest;
  });
}

}  // namespace

std::vector<HoldingCounter> judge_holding_counters(coordinator::CoordinatorState& state, db::Connection& db,
                                                   std::string_view self_node_id) {
  const auto open = coordinator::list_licensed_open_sales(state);
  std::vector<HoldingCounter> counters;
  for (const auto& member : state.members) {
    std::vector<coordinator::LicensedSale> sales;
    std::ranges::copy_if(open, std::back_inserter(sales),
                         [&](const auto& sale) { return sale.device_id == member.device_id; });
    // Skipping here also keeps sold_before_silence from an empty list, for which it would answer
    // true.
    if (sales.empty()) continue;
    HoldingCounter counter{.node_id = member.id,
                           .register_id = member.register_id,
                           .is_this_counter = member.id == self_node_id,
                           .open_sales = std::ssize(sales)};
    // This counter's own row is passed over: it is listed with its sales counted, but not judged
    // by silence.
    if (const auto watched = read_watch(db, member.id); watched && !counter.is_this_counter) {
      counter.heard_at_ms = watched->heard_at_ms;
      counter.silent_ms = watched->silent_ms;
      counter.lost = watched->silent_ms >= std::chrono::milliseconds(kLostAfter).count() &&
                     sold_before_silence(db, sales, watched->quiet_since_ms);
    }
    // The sales themselves go along only with a lost counter; the others show just the count,
    // which was taken above, before this move.
    if (counter.lost) counter.sales = std::move(sales);
    counters.push_back(std::move(counter));
  }
  return counters;
}

std::vector<HoldingCounter> list_holding_counters(MeshHandle& engine) {
  return engine.request_engine([self = engine.config.node_id](auto& state, auto& db) {
    return judge_holding_counters(state, db, self);
  });
}

std::vector<coordinator::LicensedSale> find_sales_to_settle(MeshHandle& engine, const std::string& node_id) {
  auto counters = list_holding_counters(engine);
  const auto counter = std::ranges::find(counters, node_id, &HoldingCounter::node_id);
  require(counter != counters.end(), "That counter has no open sales to settle. Refresh before continuing.");
  require(counter->lost,
          "That counter was heard from within the last day of watching, or sold since. Its sales cannot be "
          "settled yet.");
  // This counter's own watch may have been cut off while the others went on; the leader hears every counter.
  const bool heard = [&] {
    // A leader that cannot be asked is a refusal, not a silence: taking the failure for `false`
    // would let sales be settled while their counter may still be there.
    try {
      return leader_heard_lately(engine, node_id);
    } catch (const Error& failure) {
      throw Error("The leading counter could not be asked whether it hears that counter (" +
                  std::string(failure.text()) + "). Its sales cannot be settled yet.");
    }
  }();
  require(
      !heard,
      "The leading counter has heard from that counter within the last minute: it is still there. Its sales "
      "cannot be settled.");
  return std::move(counter->sales);
}

void set_aside_sale(MeshHandle& engine, const std::string& request_id) {
  // One sale for each call, with kSetAside in the conflict. Whether its counter is lost is not
  // asked here; find_sales_to_settle judges that.
  engine.submit_to_leader(
      coordinator::command_to_value(coordinator::Conflict{request_id, std::string(coordinator::kSetAside)}));
}

}  // namespace pos::mesh
