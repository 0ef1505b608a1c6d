#include "mesh/lone_counter.h"

#include <utility>

#include "base/debug_log.h"
#include "base/text.h"
#include "mesh/books_gap.h"
#include "mesh/replica/restore_timings.h"

namespace pos::mesh {
namespace {

// Kept in the books, so that the owner hears of it after a restart too.
void note_put_back(MeshHandle& handle) {
  try {
    auto db = open_mesh_db(handle.app, handle.config);
    note_books_put_back(db);
  } catch (const Error& failure) {
    write_debug_entry("mesh.books.error", Json::object({{"error", failure.what()}}));
  }
}

}  // namespace

void LoneCounter::judge(const std::vector<coordinator::Member>& roster,
                        const std::set<std::uint64_t>& senders, Clock::time_point now) {
  if (replica_.log_names_only_itself()) {
    gather_shop_names(roster, senders, now);
    replica_.know_the_shops_other_counter(enrolled_.size() == 1 ? std::optional(*enrolled_.begin())
                                                                : std::nullopt);
  }
  if (!replica_.log_names_only_itself() || replica_.has_gone_back()) {
    replica_.hold_off_leading(false);
    handle_.unsure_alone = false;
    return;
  }
  const auto& others = gather_shop_names(roster, senders, now);
  if (!enrolled_.empty()) replica_.hear_of_other_counters();
  const auto told = [&](std::uint64_t node) { return handle_.standings.told_within(node, kToldLately); };
  const auto verdict = lone_log_.judge(others, replica_.last_position(), told, now);
  if (verdict == LoneLog::kBehind) replica_.learn_that_the_shop_reaches_further();
  replica_.hold_off_leading(verdict == LoneLog::kListening || verdict == LoneLog::kDoubted);
  handle_.unsure_alone = verdict == LoneLog::kDoubted;
  if (verdict == LoneLog::kDoubted) handle_.standings.ask_about({others.begin(), others.end()});
  // Only a counter that is alone tells the owner that its books went back with its copy; on a busy machine
  // the others' adverts may take a few seconds more to arrive than it waits before it leads.
  if (verdict != LoneLog::kAlone) alone_since_.reset();
  if (verdict == LoneLog::kAlone && !alone_since_) alone_since_ = now;
  if (alone_since_ && now - *alone_since_ >= kAloneBeforeTelling && replica_.was_put_back_alone() &&
      !std::exchange(put_back_told_, true))
    note_put_back(handle_);
}

std::string LoneCounter::notice(Clock::time_point now) const {
  if (handle_.unsure_alone && lone_log_.doubted_for_long(now)) {
    return "This counter's copy of the shop's log names no other counter, while the shop has others that have "
           "not told how far their copies reach: it may be a copy from before they joined, so this counter does "
           "not lead, and the shop bills offline. Turn on the shop's other counters and let them reach this one: "
           "it then follows the shop's log.";
  }
  // Its own figures show it from the start: until it knows whether it is alone, it says so, never "Synced".
  if (replica_.was_put_back_alone() && !put_back_told_) {
    return "This counter's files went back: its copy of the shop's log counts fewer starts, or reaches less far, "
           "than this PC saw it do. It is finding out whether another counter of the shop holds what they lack; "
           "if none does, its sync status then says what its books may be missing.";
  }
  return "";
}

// The other counters of the shop, as its enrolment, the cloud's roster, their adverts and their messages
// name them. Any holder of the mesh's credential can advertise and send, so only the rosters count as the
// shop's word; an advert or a message is a counter to ask.
const std::set<std::uint64_t>& LoneCounter::gather_shop_names(const std::vector<coordinator::Member>& roster,
                                                              const std::set<std::uint64_t>& senders,
                                                              Clock::time_point now) {
  if (named_at_ && now - *named_at_ < kShopNamesAfresh) return shop_names_;
  named_at_ = now;
  for (const auto* members : {&handle_.config.nodes, &roster}) {
    for (const auto& member : *members) {
      if (const auto node = parse_uint(member.id); node && *node != handle_.node_id) enrolled_.insert(*node);
    }
  }
  shop_names_.insert(enrolled_.begin(), enrolled_.end());
  shop_names_.merge(handle_.peers.advertised_counters());
  shop_names_.merge(std::set(senders));
  shop_names_.erase(handle_.node_id);
  return shop_names_;
}

}  // namespace pos::mesh
