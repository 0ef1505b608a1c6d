#pragma once

#include "shell/toolkit.h"

namespace pos::shell {

// The web view knows only the system's certificate authorities. When SSL_CERT_FILE names others, as it does
// for the HTTPS client, this checks the cloud's certificate against them and lets the view load from it.
void honour_certificate_file(WebKitWebView* view, const std::string& cloud_url);

}  // namespace pos::shell
