#pragma once

#include "shell/toolkit.h"

namespace pos::shell {

// Ctrl+Z undoes the page's last edit, Ctrl+Shift+Z and Ctrl+Y redo it, as in a browser. The view binds
// no key to either by itself. The page sees each key first: one that it handles (a scanner's Ctrl inside
// a code) undoes nothing.
void enable_undo_keys(WebKitWebView* view);

}  // namespace pos::shell
