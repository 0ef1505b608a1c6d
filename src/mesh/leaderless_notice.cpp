/*
 * Turns how long no counter has led, and how long the others have all told their standing, into a
 * notice and the offer to go on. Both start times are kept between calls of judge, which first
 * moves them and then weighs them against kGoneBackNoticeAfter and kAllToldFor. A wait starts or
 * ends only when judge or start_afresh is called, so judge has to be called again and again.
 */
#include "mesh/leaderless_notice.h"

#include <fmt/core.h>

#include <algorithm>
#include <string_view>

#include "mesh/replica/restore_timings.h"

namespace pos::mesh {
namespace {

constexpr std::string_view kGoneBackNotice =
    "This counter's copy of the shop's log went back (it was put back from a backup, or set aside as damaged), "
    "and no counter that holds all of the shop's log leads, so the shop bills offline. Turn on the shop's other "
    "counters and let them reach this one: one that holds all of the log can then lead.";

constexpr std::string_view kStandstill =
    "Every counter of the shop is on and reaches this one, and still none can lead: each copy of the shop's log "
    "went back, and none holds all of it, so the shop bills offline. ";
constexpr std::string_view kGoOnHere =
    "Of the copies that went back, this counter's reaches furthest: an owner lets the shop go on from the copies "
    "that the counters hold by pressing \"Go on without the lost sales\" here. The sales that no copy holds are "
    "then lost from the shop's log; count them as the operations guide says under \"A shop whose every copy of "
    "the log went back\".";
constexpr std::string_view kGoOnElsewhere =
    "Another counter's copy reaches further than this one's: an owner lets the shop go on there, with \"Go on "
    "without the lost sales\", as the operations guide says under \"A shop whose every copy of the log went "
    "back\".";

}  // namespace

// With no other voters all_of holds, so a copy that went back may go on by itself. Of two that
// went back to the same position both may, since the comparison is `<=`.
bool may_go_on_from(const Standing& own, const std::vector<std::optional<Standing>>& others) {
  return own.gone_back && std::ranges::all_of(others, [&](const std::optional<Standing>& other) {
           return other && (!other->gone_back || other->last <= own.last);
         });
}

LeaderlessNotice::Told LeaderlessNotice::judge(bool leaderless, LogPosition own,
                                               const OthersTold& others_told, Clock::time_point now) {
  if (!leaderless) {
    leaderless_since_.reset();
  } else if (!leaderless_since_) {
    leaderless_since_ = now;
  }
  const auto others = leaderless_since_ ? others_told() : std::vector<std::optional<Standing>>();
  // An empty list counts as all told, so the leaderless check has to come first: without it the
  // second wait would run while a counter leads.
  if (!leaderless_since_ || !std::ranges::all_of(others, [](const auto& told) { return told.has_value(); })) {
    all_told_since_.reset();
  } else if (!all_told_since_) {
    all_told_since_ = now;
  }
  Told told;
  if (leaderless_since_ && now - *leaderless_since_ >= kGoneBackNoticeAfter) {
    // One voter silent at a single call restarts this second wait and brings kGoneBackNotice back,
    // though the first wait goes on.
    if (all_told_since_ && now - *all_told_since_ >= kAllToldFor) {
      // Each optional holds a value here, for a silent voter would have cleared all_told_since_
      // earlier in this same call.
      told.may_go_on = may_go_on_from({true, own}, others);
      told.notice = fmt::format("{}{}", kStandstill, told.may_go_on ? kGoOnHere : kGoOnElsewhere);
    } else {
      told.notice = kGoneBackNotice;
    }
  }
  return told;
}

void LeaderlessNotice::start_afresh() {
  leaderless_since_.reset();
  all_told_since_.reset();
}

}  // namespace pos::mesh
