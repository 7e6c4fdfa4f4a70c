#include "gtk/gtk_placement.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace brindlewick::shell::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
GdkMonitor* primary_monitor(GdkDisplay* display) {
    if (auto* primary = gdk_x11_display_get_primary_monitor(display)) return primary;
    auto* monitors = gdk_display_get_monitors(display);
    auto* first = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    if (first) g_object_unref(first);  // the display keeps its monitors alive
    return first;
}

void move_to_center(GtkWindow* window) {
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    auto* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface) || !GDK_IS_X11_DISPLAY(display)) return;
    auto* monitor = primary_monitor(display);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_x11_monitor_get_workarea(monitor, &area);
    // The position is computed in physical pixels; a window larger than the
    // work area is not shrunk and may start above or left of it.
    // The surface may not have its size yet when it is mapped; the window's
    // default size is what it opens with.
    const int scale = gdk_surface_get_scale_factor(surface);
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(window, &width, &height);
    width *= scale;
    height *= scale;
    const int x = area.x * scale + (area.width * scale - width) / 2;
    const int y = area.y * scale + (area.height * scale - height) / 2;
    XMoveWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), x, y);
}
#endif

void on_map(GtkWidget* widget, gpointer) {
#ifdef GDK_WINDOWING_X11
    move_to_center(GTK_WINDOW(widget));
#endif
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_map), nullptr);
}

}  // namespace

void center_when_mapped(GtkWindow* window) { g_signal_connect(window, "map", G_CALLBACK(on_map), nullptr); }

}  // namespace brindlewick::shell::gtk
