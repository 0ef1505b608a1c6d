// How counters tell each other where their copies of the shop's log stand, while no counter can lead.
#pragma once

#include "base/json.h"
#include "mesh/handle.h"

namespace pos::mesh {

// The answer to "/contact": that this counter is there, how its copy of the shop's log stands, and what it
// remembers of each counter's run. The version before answers with an empty object, or without the last.
Json tell_standing(const MeshHandle& engine);

// Runs until the engine stops: every few seconds (`kAskStandingsEvery`) while this counter's copy went back,
// or it waits after its start for the word on its copy, and none leads, or while its log names only itself
// and the shop names other counters, asks each counter that the engine names (`HeardStandings::ask_about`)
// how it stands. A thread of its own, since a counter that is off keeps it waiting for seconds.
void ask_how_the_others_stand(MeshHandle& engine);

}  // namespace pos::mesh
