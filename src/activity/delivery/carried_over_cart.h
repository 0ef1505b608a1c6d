// A cart that was on the counter as the program started may have come back with a copy of the counter put
// back, whose cloud already holds that cart sold by the counter that went on from the copy. Nothing on the PC
// says so after a whole PC was put back: only the cloud, which holds more of the cart's session than this
// counter wrote.
#pragma once

#include <chrono>

#include "db/app_state.h"

namespace pos::activity {

// How long the first sale of such a cart waits for the cloud, which a cashier feels only when the cloud is
// slow or out of reach.
inline constexpr std::chrono::milliseconds kCarriedOverCartWaitsAtMost{1500};

// Before the first sale of a cart that the counter held at its start, lets the cloud hear what the cart's
// session has waiting, so that a cloud that holds more of it leaves the cart behind before it sells under a
// number that the other copy may have sold under. Returns at once for any other cart, and for one whose
// activity has all gone out or whose sale is already recorded; otherwise after the cloud answered, or after
// `kCarriedOverCartWaitsAtMost`, while the delivery goes on behind. True when the cloud has not heard it by
// then.
bool goes_unheard_by_the_cloud(const AppState& state, const std::optional<std::string>& session,
                               const std::optional<std::string>& attempt);

}  // namespace pos::activity
