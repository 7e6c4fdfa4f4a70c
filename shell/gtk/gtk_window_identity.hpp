#pragma once
// What the window manager and docks need to name and picture the window.

#include <gtk/gtk.h>

#include <string>

#include "brindlewick/shell/config.hpp"

namespace brindlewick::shell::gtk {

// Uses the installed icon of the application's identifier when the icon
// theme has one, and the embedded default window icon otherwise (a build
// that runs from its build folder).
void show_application_identity(GtkWindow* window, const std::string& identifier, const window_icon& fallback);

}  // namespace brindlewick::shell::gtk
