/*
 * Takes each message that the page posts, parses it as a JSON call with a command and its
 * arguments, and settles the page's promise with the outcome. Names that begin with "shell:" are
 * answered on the spot; the rest go to the dispatcher along with the reply function, which may be
 * called later and from another thread. Replies and events are both posted to the window's thread
 * before they touch WebKit.
 */
#include "shell/bridge.h"

#include <fmt/core.h>

#include "base/settings.h"
#include "shell/page_files.h"
#include "shell/printing.h"
#include "shell/web_view.h"

namespace pos::shell {
namespace {

// Bytes that are not valid UTF-8 become the replacement character, since the JavaScript calls
// below expect valid UTF-8.
std::string as_valid_utf8(const std::string& text) {
  return take_text(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
}

// The few things that the page may ask of the window itself.
Json run_shell_call(std::string_view name, const Json& arguments) {
  if (name == "shell:version") return settings::kVersion;
  if (name != "shell:prepare_print") throw Error(fmt::format("{} not allowed", name));
  prepare_receipt_print(from_json<double>(arguments["heightMm"]));
  return nullptr;
}

// The result must be called exactly once, from any thread.
std::function<void(app::Reply)> reply_channel(JSCValue* message, WebKitScriptMessageReply* promise) {
  // The answer may come after the signal handler has returned, so the context and the promise each
  // get a reference here. The posted job drops both, which is why the reply must be given once and
  // no more.
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  webkit_script_message_reply_ref(promise);
  return [context, promise](const app::Reply& reply) {
    // The text is built before posting, because `reply` is a reference that need not outlive this
    // call.
    post_to_window_thread([context, promise, text = as_valid_utf8("{" + reply.json_member() + "}")] {
      auto* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(promise, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(promise);
      g_object_unref(context);
    });
  };
}

gboolean receive_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* promise,
                      app::Dispatcher* dispatcher) {
  const auto reply = reply_channel(message, promise);
  try {
    auto call = Json::parse(jsc_value_is_string(message) ? take_text(jsc_value_to_string(message)) : "");
    const auto name = call["command"].text();
    if (name.starts_with("shell:")) {
      reply({true, run_shell_call(name, call["args"]).dump()});
    } else {
      dispatcher->dispatch_command(name, std::move(call.mutable_member("args")), reply);
    }
  } catch (const std::exception& failure) {
    // Parsing, shell calls and the dispatch itself can all end here, so that the page's promise
    // still settles.
    reply({false, failure.what()});
  }
  // TRUE tells WebKit that the message is taken, even when its reply comes later.
  return TRUE;
}

}  // namespace

void connect_bridge(WebKitWebView* view, app::Dispatcher& dispatcher) {
  auto* manager = webkit_web_view_get_user_content_manager(view);
  // The detail after "::" must equal the name registered below. Connecting first leaves no moment
  // in which a message finds no handler.
  on_signal(manager, "script-message-with-reply-received::brimvale", receive_call, &dispatcher);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "brimvale", nullptr);
  add_start_up_script(view, read_page_file("/bridge.js").value());
}

void emit_to_page(WebKitWebView* view, std::string_view event, const Json& payload) {
  // Both values are written as JSON, which JavaScript reads as literals: event "x" with {"a":1}
  // gives deliver("x",{"a":1}). The "?." drops the event when the page has not set up its
  // receiver.
  const auto call =
      fmt::format("window.__BRIMVALE_SHELL__?.deliver({},{})", Json(event).dump(), payload.dump());
  post_to_window_thread([view, script = as_valid_utf8(call)] {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  });
}

}  // namespace pos::shell
