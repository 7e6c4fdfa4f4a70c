#pragma once
// Work that must happen on the main thread, where every WebKit call belongs.

#include <glib.h>

#include <functional>

namespace brindlewick::shell::gtk {

// Runs the work on the main thread: at once when called there while the main
// loop runs, else queued to the main loop.
inline void on_main_thread(std::function<void()> work) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace brindlewick::shell::gtk
