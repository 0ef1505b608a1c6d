#pragma once

#include "shell/toolkit.h"

namespace pos::shell {

// The web view ignores a style sheet's page size, so the page says beforehand how long its receipt is.
void enable_receipt_printing(WebKitWebView* view);

// The next print, and only that one, goes onto 80 mm paper of this length.
void prepare_receipt_print(double height_mm);

}  // namespace pos::shell
