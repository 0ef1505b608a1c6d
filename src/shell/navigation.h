#pragma once

#include "shell/toolkit.h"

namespace pos::shell {

// Lets only the page's own origin load, in any frame, because every frame can reach the bridge.
// Web, mail and phone links go to the system, and what the page saves goes to the Downloads folder.
void confine_navigation(WebKitWebView* view);

}  // namespace pos::shell
