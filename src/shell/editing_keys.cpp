#include "shell/editing_keys.h"

namespace pos::shell {
namespace {

const char* editing_command_of(const GdkEventKey& key) {
  const auto held = key.state & gtk_accelerator_get_default_mod_mask();
  const auto letter = gdk_keyval_to_lower(key.keyval);
  if (held == GDK_CONTROL_MASK && letter == GDK_KEY_z) return WEBKIT_EDITING_COMMAND_UNDO;
  if (held == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && letter == GDK_KEY_z) return WEBKIT_EDITING_COMMAND_REDO;
  if (held == GDK_CONTROL_MASK && letter == GDK_KEY_y) return WEBKIT_EDITING_COMMAND_REDO;
  return nullptr;
}

// The view gives the page every key first and hands back those the page left alone, which then reach
// the handlers that run after the view's own.
gboolean run_editing_command(WebKitWebView* view, GdkEventKey* key, void*) {
  const auto* command = editing_command_of(*key);
  if (!command) return FALSE;
  webkit_web_view_execute_editing_command(view, command);
  return TRUE;
}

}  // namespace

void enable_undo_keys(WebKitWebView* view) {
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(run_editing_command), nullptr);
}

}  // namespace pos::shell
