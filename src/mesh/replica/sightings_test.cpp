/*
 * Checks the rule that tells a counter that went back from one that moved on, then how merge folds
 * successive tellings into one record. The second test builds on one Sightings object, so each
 * step depends on the merges before it.
 */
#include "mesh/replica/sightings.h"

#include <gtest/gtest.h>

#include "mesh/replica/raft_node.h"

namespace pos::mesh {
namespace {

TEST(Sightings, ACounterFallsShortOfWhatItToldBeforeOnlyWhenItWentBack) {
  const Sighting told{4, 77, 6, {6, 120}};
  struct Case {
    std::string name;
    Sighting now;
    bool went_back;
  };
  // Positions compare by term before index: {8, 110} is further than {6, 120}, so a shorter log
  // under a later term is no step back. One value that falls is enough: 3 starts after 4 went
  // back, though its term and log are further.
  const std::vector<Case> cases{
      {"the same run, further on", {4, 77, 7, {6, 130}}, false},
      {"a later start", {5, 12, 6, {6, 120}}, false},
      {"the same run, as it was", told, false},
      {"a later leader's entries in place of its own", {4, 77, 8, {8, 110}}, false},
      {"a start counted twice, by a copy of the whole PC", {4, 12, 6, {6, 120}}, true},
      {"an earlier start", {3, 77, 9, {9, 200}}, true},
      {"entries it no longer holds, from a copy taken while it ran", {5, 12, 6, {6, 100}}, true},
      {"a vote it no longer knows of", {5, 12, 5, {6, 120}}, true},
  };
  for (const auto& [name, now, went_back] : cases) EXPECT_EQ(now.falls_short_of(told), went_back) << name;
}

TEST(Sightings, KeepTheLatestStartAndTheFurthestReachOfTheCountersLetThrough) {
  Sightings sightings;
  const auto all = [](std::uint64_t) { return true; };
  EXPECT_TRUE(sightings.merge({{2, {4, 77, 6, {6, 120}}}, {3, {1, 5, 2, {2, 9}}}}, all));
  EXPECT_FALSE(sightings.merge({{2, {4, 77, 6, {6, 110}}}}, all));
  // The copy's run, heard later, does not replace the run that counted the start first.
  EXPECT_TRUE(sightings.merge({{2, {4, 12, 7, {6, 125}}}}, all));
  EXPECT_EQ(*sightings.find(2), (Sighting{4, 77, 7, {6, 125}}));
  // The later start brings its run, 12, but its lower term and index do not pull back the 7 and
  // {6, 125} already kept.
  EXPECT_TRUE(sightings.merge({{2, {5, 12, 6, {6, 100}}}}, all));
  EXPECT_EQ(*sightings.find(2), (Sighting{5, 12, 7, {6, 125}}));
  EXPECT_FALSE(sightings.merge({{9, {1, 1, 1, {1, 1}}}}, [](std::uint64_t node) { return node != 9; }));
  EXPECT_EQ(sightings.find(9), nullptr);

  // What goes out holds this counter's own run, and is read back as it was kept.
  const auto told = read_sightings(sightings.told_with(1, {7, 3, 6, {6, 50}}));
  EXPECT_EQ(told,
            (HeardSightings{{1, {7, 3, 6, {6, 50}}}, {2, {5, 12, 7, {6, 125}}}, {3, {1, 5, 2, {2, 9}}}}));
  EXPECT_EQ(*Sightings::restore(sightings.stored()).find(3), (Sighting{1, 5, 2, {2, 9}}));
  EXPECT_TRUE(read_sightings("\xff\xff not a message").empty());
}

}  // namespace
}  // namespace pos::mesh
