#pragma once

#include <gtk/gtk.h>

namespace brindlewick::shell::gtk {

// Gives the keyboard back once the menu bar's menus have closed. Used from
// the keyboard (F10, the arrows, Return or Escape), the menu bar keeps the
// focus on its own item after its menu closes, so that every key would go to
// the bar and none to the page until the user clicked into it. The focus goes
// back to the widget that had it before the menu bar took it, or else to
// `fallback`.
void return_focus_after_menus(GtkWindow* window, GtkWidget* menubar, GtkWidget* fallback);

}  // namespace brindlewick::shell::gtk
