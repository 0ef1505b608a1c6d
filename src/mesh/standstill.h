// A shop whose counters are all on and reach each other, and still none can lead: every copy of the shop's
// log went back (put back from backups, or set aside as damaged), and no vote can be shown to be safe.
#pragma once

#include <optional>
#include <vector>

#include "mesh/heard_standings.h"

namespace pos::mesh {

// Whether the owner may let the shop go on from this counter's copy, accepting that what no copy holds is
// lost: it went back, every other voter of the shop has told how it stands (none is merely off, nor of a
// version that cannot tell), and no other copy that went back reaches further. A copy that did not go back
// may reach further: it leads with this one's vote.
bool may_go_on_from(const Standing& own, const std::vector<std::optional<Standing>>& others);

}  // namespace pos::mesh
