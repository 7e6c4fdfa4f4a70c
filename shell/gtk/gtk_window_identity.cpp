/*
 * Gives a window its icon: the theme's icon named by the application identifier when the theme has
 * one, otherwise a texture built from the embedded 32 x 32 RGBA pixels, set on the toplevel
 * surface after the window is realized.
 */
#include "gtk/gtk_window_identity.hpp"

#include "gtk/gobject_ptr.hpp"

namespace brindlewick::shell::gtk {
namespace {

GdkTexture* texture_of(const window_icon& icon) {
    auto bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    auto* texture = gdk_memory_texture_new(window_icon::side, window_icon::side, GDK_MEMORY_R8G8B8A8, bytes,
                                           window_icon::side * 4);
    // The texture holds its own reference to the copied bytes, so ours can be dropped.
    g_bytes_unref(bytes);
    return texture;
}

void set_embedded_icon(GtkWidget* widget, gpointer data) {
    auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    auto texture = g_object_ptr<GdkTexture>::adopt(texture_of(*static_cast<const window_icon*>(data)));
    GList icons{texture.get(), nullptr, nullptr};
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), &icons);
}

}  // namespace

void show_application_identity(GtkWindow* window, const std::string& identifier, const window_icon& fallback) {
    auto* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)));
    if (gtk_icon_theme_has_icon(theme, identifier.c_str())) {
        gtk_window_set_icon_name(window, identifier.c_str());
        return;
    }
    // Anything but exactly 4096 bytes (32 x 32 x 4) cannot fill the texture, so no icon is set.
    // The handler keeps only a pointer to fallback, which must outlive realization.
    if (fallback.rgba.size() != window_icon::side * window_icon::side * 4) return;
    // The window sets its own (empty) icon list when it is realized; ours comes after.
    g_signal_connect_after(window, "realize", G_CALLBACK(set_embedded_icon), const_cast<window_icon*>(&fallback));
}

}  // namespace brindlewick::shell::gtk
