#pragma once

#include "shell/toolkit.h"

namespace pos::shell {

// A native tooltip waits for the pointer to move after a click or a key, as a toolkit's own widgets do.
// The view hears an element's title from its web process a moment after the pointer reaches it, so a
// quick click would otherwise show, over the menu or screen that the click opened, a title that the page
// had already taken away.
void hold_tooltips_until_the_pointer_moves(WebKitWebView* view);

}  // namespace pos::shell
