// The waits of the rules for a copy of the shop's log that went back in time, and for a log that names only
// this counter, in one place and in seconds. docs/architecture.md tells the rules.
#pragma once

#include <chrono>

namespace pos::mesh {

// A copy that went back, and whose log reaches again all that its settings folder saw it reach, stands again
// once nobody has led for this long: longer than any election takes (the library draws each election's wait
// below twice its time-out of 1.5 s), and than a leader takes to find a counter that started on a new
// address, whose term this one would outrun.
inline constexpr std::chrono::seconds kStandAgainAfter{10};

// An election takes a few seconds: a counter that went back says why it has no leader once none has led for
// longer than this.
inline constexpr std::chrono::seconds kGoneBackNoticeAfter{10};

// While its copy went back and none leads, or while a log that names only itself is doubted, a counter asks
// the others how their copies stand this often.
inline constexpr std::chrono::seconds kAskStandingsEvery{3};

// What a counter told of its copy counts while it is at most this old: no copy grows while none leads, and a
// busy machine may miss a question or two.
inline constexpr std::chrono::seconds kToldLately{10};

// Once every other voter has told how its copy stands for this long, none of them is merely slow to start:
// the notice says that the shop stands still, and the owner's step is offered.
inline constexpr std::chrono::seconds kAllToldFor{6};

// The owner's step names the sales lost since this long before the newest entry of the furthest copy was
// stored: that copy may have stored it just after the leader had confirmed the next.
inline constexpr std::chrono::seconds kLostSalesNamedBefore{1};

// A counter's sale asks the leader again, after a passing refusal ("Shop counters are taking the cloud's
// stock", a leader changing), for this long before it bills offline from its own view.
inline constexpr std::chrono::seconds kSaleRetryWindow{15};

// After the owner's step, sales wait at most this long for the cloud's stock: longer than an election and a
// download of the cloud's stock take, and shorter than a counter's sale retries, since its own view still
// counts the lost units.
inline constexpr std::chrono::seconds kSalesWaitForCloudStockAtMost{10};
static_assert(kSalesWaitForCloudStockAtMost < kSaleRetryWindow,
              "a sale held for the cloud's stock must go through before the counter gives up on the leader");

// Before a counter leads a log that names only itself, it listens this long for the shop's other counters:
// about twice what one takes to be heard by its advert, and to send its first heartbeat.
inline constexpr std::chrono::seconds kListenFirst{2};

// Counters that the shop names but that do not tell how far their logs reach (switched off, cut off, or of
// the version before, which tells nothing) keep a log that names only this counter from leading. Once they
// have been silent this long, the sync status says why this counter bills offline.
inline constexpr std::chrono::seconds kDoubtAtMost{10};

// How often the counters that the shop names, by its rosters, their adverts and their messages, are gathered
// again.
inline constexpr std::chrono::seconds kShopNamesAfresh{1};

// A lone counter put back tells the owner once it has been alone this long: on a busy machine the others'
// adverts may take a few seconds more to arrive than it listens before it leads.
inline constexpr std::chrono::seconds kAloneBeforeTelling{10};

// A copy that went back and bills offline asks the cloud for its stock again this long after the cloud did
// not answer: meanwhile it bills from its own figures, and a till does not wait for an absent cloud with each
// sale.
inline constexpr std::chrono::seconds kAskTheCloudForStockAgainAfter{30};

}  // namespace pos::mesh
