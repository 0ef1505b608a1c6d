#pragma once

#include "shell/toolkit.h"

namespace pos::shell {

// The program's one window: full screen and without a frame. Closing it asks the page first, and then ends
// the event loop.
GtkWindow* open_main_window(WebKitWebView* view);

void bring_forward(GtkWindow* window);

// Waits until the operator has dismissed the message.
void show_failure(const std::string& message);

}  // namespace pos::shell
