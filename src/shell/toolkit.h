// Small conveniences over GTK's C interface.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace pos::shell {

// Connects a function, or a lambda without captures whose last parameter is `data`, to a signal.
template <class Handler>
void on_signal(void* object, const char* signal, Handler handler, void* data = nullptr) {
  g_signal_connect_data(object, signal, reinterpret_cast<GCallback>(+handler), data, nullptr,
                        GConnectFlags{});
}

// Runs the job on the window's thread, after those posted before it. Any thread may call this.
inline void post_to_window_thread(std::function<void()> job) {
  using Job = std::function<void()>;
  const auto run = [](void* posted) -> gboolean {
    (*static_cast<Job*>(posted))();
    return G_SOURCE_REMOVE;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT, run, new Job(std::move(job)),
                  [](void* done) { delete static_cast<Job*>(done); });
}

// Copies and frees a text that GLib allocated.
inline std::string take_text(char* text) {
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

}  // namespace pos::shell
