#pragma once

#include "shell/toolkit.h"

namespace pos::shell {

// Where the page is served from, without a path.
std::string_view page_origin();

// The view that serves the embedded page and keeps its storage. Only with `automated` can WebDriver drive it.
WebKitWebView* create_web_view(bool automated);

// Has the view run the script in the page before the page's own.
void add_start_up_script(WebKitWebView* view, const std::string& script);

void load_page(WebKitWebView* view);

void clear_browsing_data(WebKitWebView* view);

}  // namespace pos::shell
