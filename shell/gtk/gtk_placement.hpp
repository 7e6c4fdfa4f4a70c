#pragma once

#include <gtk/gtk.h>

namespace brindlewick::shell::gtk {

// Centres the window in the primary monitor's work area once it is shown.
// Only X11 lets an application place its windows; elsewhere the compositor
// decides and this does nothing.
void center_when_mapped(GtkWindow* window);

}  // namespace brindlewick::shell::gtk
