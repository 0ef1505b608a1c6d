#include "shell/editing_keys.h"

namespace pos::shell {
namespace {

// The Latin letter of the key: with another layout active, such as an Urdu one, the key that carries
// Z in the Latin layout still undoes, as shortcuts do in other programs.
guint latin_letter_of(const GdkEventKey& key) {
  const auto letter = gdk_keyval_to_lower(key.keyval);
  if (gdk_keyval_to_unicode(letter) < 0x80) return letter;
  auto* keymap = gdk_keymap_get_for_display(gdk_window_get_display(key.window));
  for (const guint latin : {guint{GDK_KEY_z}, guint{GDK_KEY_y}}) {
    GdkKeymapKey* places = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(keymap, latin, &places, &count)) continue;
    bool same = false;
    for (gint index = 0; index < count; ++index) same = same || places[index].keycode == key.hardware_keycode;
    g_free(places);
    if (same) return latin;
  }
  return letter;
}

const char* editing_command_of(const GdkEventKey& key) {
  const auto held = key.state & gtk_accelerator_get_default_mod_mask();
  const auto letter = latin_letter_of(key);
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
