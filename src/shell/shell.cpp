/*
 * Starts the program and keeps it running until the main loop is told to quit. run prepares the
 * process and GTK and leaves with status 0 when ensure_single_instance returns false. Otherwise
 * start creates the view, sets up the core with callbacks into it, joins the two through the
 * bridge and opens the window.
 */
#include "shell/shell.h"

#include <clocale>
#include <csignal>
#include <iostream>

#include "app/commands.h"
#include "app/setup.h"
#include "base/settings.h"
#include "platform/single_instance.h"
#include "platform/system.h"
#include "sales/fiscal.h"
#include "shell/bridge.h"
#include "shell/editing_keys.h"
#include "shell/navigation.h"
#include "shell/printing.h"
#include "shell/tooltips.h"
#include "shell/trust.h"
#include "shell/web_view.h"
#include "shell/window.h"

namespace pos::shell {
namespace {

// Null until start has opened the window. A request to raise it is read on the window's thread and
// does nothing before then.
GtkWindow* main_window = nullptr;

// WebDriver tells the program that it starts where to listen.
bool started_by_driver(int argc, char** argv) {
  return argc == 2 && std::string_view(argv[1]) == "--automation" &&
         platform::environment_variable("WEBKIT_INSPECTOR_SERVER");
}

void raise_main_window() {
  post_to_window_thread([] {
    if (main_window) bring_forward(main_window);
  });
}

// Each callback does its work on the window's thread, so the core may call it from another one.
Host host_for(WebKitWebView* view) {
  return {.emit = [view](std::string_view event, const Json& payload) { emit_to_page(view, event, payload); },
          .request_exit = [] { post_to_window_thread(gtk_main_quit); },
          .clear_browsing_data = [view] { post_to_window_thread([view] { clear_browsing_data(view); }); }};
}

void start(bool automated) {
  auto* view = create_web_view(automated);
  const auto& state = app::setup_app(host_for(view));
  // Static, because the bridge keeps its address for messages that arrive long after start has
  // returned.
  static app::Dispatcher dispatcher(state, app::all_commands());
  connect_bridge(view, dispatcher);
  add_start_up_script(view, sales::fiscal_settings_init_script());
  confine_navigation(view);
  honour_certificate_file(view, state.api_base_url);
  enable_receipt_printing(view);
  enable_undo_keys(view);
  hold_tooltips_until_the_pointer_moves(view);
  // Comes after the scripts and handlers above, so that they already apply to the first document.
  load_page(view);
  main_window = open_main_window(view);
}

}  // namespace

int run(int argc, char** argv) {
  // Writing to a closed socket or pipe then returns an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  g_set_prgname(std::string(settings::kApplicationId).c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "error while running Brimvale POS: there is no display to open its window on" << std::endl;
    return 1;
  }
  // GTK's initialisation takes the locale from the environment, so this must follow it. Numbers
  // then keep the point as decimal separator: 1.5, not 1,5.
  std::setlocale(LC_NUMERIC, "C");
  try {
    if (!platform::ensure_single_instance(raise_main_window)) return 0;
    start(started_by_driver(argc, argv));
  } catch (const std::exception& failure) {
    const auto message = std::string("Brimvale POS cannot start: ") + failure.what();
    std::cerr << message << std::endl;
    show_failure(message);
    return 1;
  }
  gtk_main();
  return 0;
}

}  // namespace pos::shell
