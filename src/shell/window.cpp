/*
 * Builds the window around the web view and closes it in two steps. A request to close the window
 * is passed to the page, and the main loop quits on the view's own close signal, so the page can
 * still object. It also shows start-up failures in a dialog.
 */
#include "shell/window.h"

#include "base/settings.h"
#include "shell/page_files.h"

namespace pos::shell {
namespace {

void set_icon(GtkWindow* window) {
  const auto icon = read_page_file("/icon.svg");
  if (!icon) return;
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(icon->data(), static_cast<gssize>(icon->size()), nullptr);
  // Fits the picture into 128 by 128 pixels and keeps its proportions. If it cannot be read the
  // result is null, which leaves the default icon.
  g_autoptr(GdkPixbuf) picture =
      gdk_pixbuf_new_from_stream_at_scale(stream, 128, 128, TRUE, nullptr, nullptr);
  gtk_window_set_icon(window, picture);
}

gboolean ask_page_to_close(GtkWidget*, GdkEvent*, WebKitWebView* view) {
  webkit_web_view_try_close(view);
  // TRUE stops GTK from destroying the window, which is its default response to this event.
  return TRUE;
}

}  // namespace

GtkWindow* open_main_window(WebKitWebView* view) {
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, std::string(settings::kProductName).c_str());
  set_icon(window);
  // Matters only once the window is not full screen.
  gtk_window_set_default_size(window, 1600, 900);
  gtk_widget_set_size_request(GTK_WIDGET(view), 640, 480);
  gtk_window_set_decorated(window, FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  on_signal(window, "delete-event", ask_page_to_close, view);
  on_signal(view, "close", [] { gtk_main_quit(); });

  gtk_window_fullscreen(window);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_window_present(window);
  return window;
}

void bring_forward(GtkWindow* window) {
  gtk_window_deiconify(window);
  gtk_window_present(window);
}

void show_failure(const std::string& message) {
  // The text goes through "%s", so a percent sign in it is not read as a format.
  auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                        message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(settings::kProductName).c_str());
  // Turns an event loop of its own, so it works before gtk_main has started.
  gtk_dialog_run(GTK_DIALOG(dialog));
}

}  // namespace pos::shell
