// Carries the page's calls to the commands, and replies and events back. bridge.js is the page's end.
#pragma once

#include "app/dispatcher.h"
#include "shell/toolkit.h"

namespace pos::shell {

void connect_bridge(WebKitWebView* view, app::Dispatcher& dispatcher);

// Any thread may call this.
void emit_to_page(WebKitWebView* view, std::string_view event, const Json& payload);

}  // namespace pos::shell
