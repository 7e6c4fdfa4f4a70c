#include "gtk/gtk_menu_focus.hpp"

namespace brindlewick::shell::gtk {
namespace {

constexpr const char* state_key = "brindlewick-menu-focus";

struct menu_focus {
    GtkWidget* menubar = nullptr;  // a child of the window, which owns this state
    GWeakRef previous;             // the last focus outside the menu bar
    guint check = 0;               // the pending check, if any

    menu_focus(GtkWidget* bar, GtkWidget* fallback) : menubar(bar) { g_weak_ref_init(&previous, fallback); }
    ~menu_focus() {
        if (check) g_source_remove(check);
        g_weak_ref_clear(&previous);
    }
    menu_focus(const menu_focus&) = delete;
    menu_focus& operator=(const menu_focus&) = delete;
};

// The menus are popovers below the bar's items in the widget tree.
bool has_open_menu(GtkWidget* widget) {
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return true;
        if (has_open_menu(child)) return true;
    }
    return false;
}

bool within(GtkWidget* widget, GtkWidget* ancestor) {
    return widget == ancestor || gtk_widget_is_ancestor(widget, ancestor);
}

gboolean check_focus(gpointer data) {
    auto* window = static_cast<GtkWindow*>(data);
    auto* state = static_cast<menu_focus*>(g_object_get_data(G_OBJECT(window), state_key));
    state->check = 0;
    auto* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!focus || !within(focus, state->menubar) || has_open_menu(state->menubar)) return G_SOURCE_REMOVE;
    if (auto* previous = static_cast<GtkWidget*>(g_weak_ref_get(&state->previous))) {
        gtk_widget_grab_focus(previous);
        g_object_unref(previous);
    }
    return G_SOURCE_REMOVE;
}

void on_focus_changed(GtkWindow* window, GParamSpec*, gpointer data) {
    auto* state = static_cast<menu_focus*>(data);
    auto* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!focus) return;
    if (!within(focus, state->menubar)) {
        g_weak_ref_set(&state->previous, focus);
        return;
    }
    // Checked once the current event has been handled: moving from one menu
    // to the next closes one popover and opens the other within that event.
    if (!state->check) state->check = g_idle_add(check_focus, window);
}

}  // namespace

void return_focus_after_menus(GtkWindow* window, GtkWidget* menubar, GtkWidget* fallback) {
    auto* state = new menu_focus(menubar, fallback);
    g_object_set_data_full(G_OBJECT(window), state_key, state, [](gpointer data) { delete static_cast<menu_focus*>(data); });
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(on_focus_changed), state);
}

}  // namespace brindlewick::shell::gtk
