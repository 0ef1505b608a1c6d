/*
 * Builds the web view and its context, and serves the embedded page to it through a URI scheme of
 * its own. The context comes first, with its storage folder, scheme handler and language, and the
 * view is then created on it. A request under the scheme reaches serve_page_file, which looks its
 * path up among the embedded files. load_page serves for the first load and again when the web
 * process has ended.
 */
#include "shell/web_view.h"

#include "base/settings.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/page_files.h"

namespace pos::shell {
namespace {

constexpr const char* kScheme = "brimvale";

void serve_page_file(WebKitURISchemeRequest* request, void*) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto file = read_page_file(path);
  if (!file) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such file");
    return webkit_uri_scheme_request_finish_error(request, error);
  }
  // Copies the contents, because `file` is gone by the time WebKit reads the stream.
  g_autoptr(GBytes) bytes = g_bytes_new(file->data(), file->size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(file->size()), content_type_of(path));
}

WebKitWebContext* create_context() {
  const auto folder = platform::local_data_folder() / "web";
  platform::create_private_folder(folder);
  auto* storage = webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", (folder / "cache").c_str(), nullptr);
  auto* context = webkit_web_context_new_with_website_data_manager(storage);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_page_file, nullptr, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  // Content under the scheme then does not count as mixed content. The CORS registration below
  // lets requests to it follow the cross-origin rules instead of being refused for their scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  // Under the C locale the page's language would be "C", which no formatter accepts.
  const char* languages[] = {"en-US", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  return context;
}

// Runs when WebDriver opens a session. It names the program to the driver and answers the request
// for a view with the existing one, so the driver works on the page in the program's own window.
void offer_to_driver(WebKitWebContext*, WebKitAutomationSession* session, WebKitWebView* view) {
  auto* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(settings::kProductName).c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  on_signal(
      session, "create-web-view", [](WebKitAutomationSession*, WebKitWebView* own) { return own; }, view);
}

}  // namespace

// load_page and the navigation rules both build on this, so they agree in either build. In the
// embedded build its scheme must equal kScheme, or no handler would serve the page.
std::string_view page_origin() {
#ifdef BRIMVALE_DEVELOPMENT_PAGE
  return "http://127.0.0.1:5174";
#else
  return "brimvale://app";
#endif
}

WebKitWebView* create_web_view(bool automated) {
  auto* context = create_context();
  webkit_web_context_set_automation_allowed(context, automated);
  // Both properties can be set only during construction, so the view is made with g_object_new and
  // the context must exist by then.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "is-controlled-by-automation", gboolean{automated}, nullptr));
  if (automated) on_signal(context, "automation-started", offer_to_driver, view);
  webkit_settings_set_javascript_can_access_clipboard(webkit_web_view_get_settings(view), TRUE);
  // TRUE keeps the view's own context menu from opening.
  on_signal(view, "context-menu", []() -> gboolean { return TRUE; });
  // The cart is kept by the core, so a page that crashed comes back where it was.
  on_signal(view, "web-process-terminated", [](WebKitWebView* crashed) { load_page(crashed); });
  return view;
}

void add_start_up_script(WebKitWebView* view, const std::string& script) {
  // The script goes into the top frame alone, not into embedded ones, and runs at the start of the
  // document. The manager keeps it for later documents too, so a page that is loaded again after a
  // crash gets it once more. A script added after load_page could miss the first document.
  auto* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), user_script);
  webkit_user_script_unref(user_script);
}

void load_page(WebKitWebView* view) {
  webkit_web_view_load_uri(view, (std::string(page_origin()) + "/index.html").c_str());
}

void clear_browsing_data(WebKitWebView* view) {
  // A time span of 0 means data of any age. The call returns before the clearing is done, and with
  // no callback given its end is not reported.
  webkit_website_data_manager_clear(webkit_web_view_get_website_data_manager(view), WEBKIT_WEBSITE_DATA_ALL,
                                    0, nullptr, nullptr, nullptr);
}

}  // namespace pos::shell
