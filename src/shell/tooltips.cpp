/*
 * Keeps a flag on the view: a button or key press sets it and pointer motion clears it. While it
 * is set, tooltip queries are stopped before the view can answer. The press and motion handlers
 * return FALSE, so the events still reach the view.
 */
#include "shell/tooltips.h"

namespace pos::shell {
namespace {

constexpr const char* kHeld = "brimvale-tooltip-held";

void set_held(GtkWidget* view, bool held) {
  // Storing 0 stores a null pointer, so a released view reads back just like one that was never
  // pressed.
  g_object_set_data(G_OBJECT(view), kHeld, GINT_TO_POINTER(held ? 1 : 0));
}

gboolean hold(GtkWidget* view, GdkEvent*, void*) {
  set_held(view, true);
  return FALSE;
}

gboolean release(GtkWidget* view, GdkEventMotion*, void*) {
  set_held(view, false);
  return FALSE;
}

// Runs before the view's own answer, which it stops while the tooltip is held.
gboolean refuse_while_held(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, void*) {
  if (g_object_get_data(G_OBJECT(view), kHeld) == nullptr) return FALSE;
  g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

}  // namespace

void hold_tooltips_until_the_pointer_moves(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(hold), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(hold), nullptr);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(release), nullptr);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(refuse_while_held), nullptr);
}

}  // namespace pos::shell
