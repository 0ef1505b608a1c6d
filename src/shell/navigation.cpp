/*
 * Decides what the web view may load, which addresses go to the system instead, and where
 * downloads land. A navigation passes only within the page's own origin or to the two blank
 * addresses; others are cancelled, and offered to the system if a user gesture caused them. A
 * request for a new window gets no window, and each download is given a name that is not yet
 * taken.
 */
#include "shell/navigation.h"

#include <fmt/core.h>

#include <filesystem>

#include "base/text.h"
#include "shell/web_view.h"

namespace pos::shell {
namespace {

bool is_own_address(std::string_view address) {
  // A blob address carries its origin after this prefix, so the rest can be compared like a plain
  // address.
  if (address.starts_with("blob:")) address.remove_prefix(5);
  // Without the slash, a longer host or port that begins with the page's own would match too.
  return address.starts_with(std::string(page_origin()) + "/") ||
         is_one_of(address, {"about:blank", "about:srcdoc"});
}

const char* address_of(WebKitNavigationAction* action) {
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

void open_with_system(std::string_view address) {
  // The scheme is the text before the first colon. Other schemes are dropped without a word, and
  // an address with no colon is compared whole.
  if (!is_one_of(address.substr(0, address.find(':')), {"https", "http", "mailto", "tel"})) return;
  g_app_info_launch_default_for_uri_async(std::string(address).c_str(), nullptr, nullptr, nullptr, nullptr);
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // A response decision is not a navigation decision, so the cast below would not hold for it.
  // FALSE leaves it to WebKit's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // The type is checked as well as the address, so a new-window action is ignored even for the
  // page's own origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_address(address_of(action)))
    return FALSE;
  if (webkit_navigation_action_is_user_gesture(action)) open_with_system(address_of(action));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction* action) {
  open_with_system(address_of(action));
  return nullptr;
}

// "receipt.html", then "receipt (2).html": a download never replaces a file.
std::filesystem::path unused_download_path(const char* suggested_name) {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const auto folder = downloads ? downloads : std::filesystem::path(g_get_home_dir()) / "Downloads";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Only the last part of the suggestion counts: "a/b.html" is saved as "b.html".
  const auto name = std::filesystem::path(suggested_name).filename();
  auto path = folder / name;
  // With an error code given, the check returns false on failure, so a folder that cannot be read
  // ends the search instead of throwing.
  for (int copy = 2; std::filesystem::exists(path, ignored); ++copy) {
    path = folder / fmt::format("{} ({}){}", name.stem().string(), copy, name.extension().string());
  }
  return path;
}

gboolean choose_destination(WebKitDownload* download, const char* suggested_name) {
  webkit_download_set_destination(download, unused_download_path(suggested_name).c_str());
  return TRUE;
}

}  // namespace

void confine_navigation(WebKitWebView* view) {
  on_signal(view, "decide-policy", decide_policy);
  on_signal(view, "create", refuse_new_window);
  // Downloads are announced by the context, not the view, so each one gets its destination handler
  // as it starts.
  on_signal(webkit_web_view_get_context(view), "download-started",
            [](WebKitWebContext*, WebKitDownload* download) {
              on_signal(download, "decide-destination", choose_destination);
            });
}

}  // namespace pos::shell
