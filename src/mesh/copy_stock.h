// The stock that a copy of the shop's log which may be old bills offline from. Its own figures are as old as
// the copy: the units that the shop sold since would sell again. While it doubts its copy (put back or set
// aside, or naming only itself while the shop's other counters are silent), it takes the cloud's stock, less
// its own sales that the cloud does not have yet, before its first offline sale, if the cloud answers.
#pragma once

#include "mesh/handle.h"
#include "mesh/stock_view.h"

namespace pos::mesh {

// Whether this counter's copy of the log may be old: marked, or marked since it last knew a leader, or naming
// only itself while the shop's other counters are silent.
bool doubts_its_copy(const MeshHandle& engine);

// The cloud showed that this counter's files went back (its activity, see activity/left_behind.h): until it
// next knows a leader, the counter holds the stock of a copy, bills from the cloud's and says so, as one
// whose copy of the log was found to have gone back does. And the shop owes itself the cloud's stock (see
// stock_debt.h): the log that the counter follows may be a copy as old, when every counter was put back.
void take_the_clouds_word(MeshHandle& engine);

// The figures that this counter bills its next offline sale from. A copy that may be old asks the cloud
// first, once, and again after a while if it got no answer; any other counter never waits for it.
StockFigures figures_for_offline_sale(MeshHandle& engine);

// The same without asking the cloud, for the stock that the till shows.
StockFigures figures_taken(const MeshHandle& engine);

}  // namespace pos::mesh
