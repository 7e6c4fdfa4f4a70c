// The menu's actions. Each acts on the application's frontmost window, or on
// the web view inside it, the way the system's own menu commands do on
// macOS; none of them runs code of the program.

#include <webkit/webkit.h>

#include <vector>

#include "gtk/gobject_ptr.hpp"
#include "gtk/gtk_menu.hpp"

namespace brindlewick::shell::gtk {
namespace {

constexpr const char* state_key = "brindlewick-menu-state";
constexpr const char* action_key = "brindlewick-menu-action";

struct menu_state {
    GtkApplication* app = nullptr;  // the state is owned by the application
    about_identity about;
    GtkWindow* about_dialog = nullptr;  // weak: cleared when the dialog goes

    ~menu_state() {
        if (about_dialog) g_object_remove_weak_pointer(G_OBJECT(about_dialog), reinterpret_cast<gpointer*>(&about_dialog));
    }
};

// The window that a command applies to: the one the user last focused.
GtkWindow* frontmost_window(GtkApplication* app) {
    if (auto* active = gtk_application_get_active_window(app)) return active;
    auto* windows = gtk_application_get_windows(app);
    return windows ? GTK_WINDOW(windows->data) : nullptr;
}

std::vector<g_object_ptr<GtkWindow>> application_windows(GtkApplication* app) {
    std::vector<g_object_ptr<GtkWindow>> windows;
    for (auto* node = gtk_application_get_windows(app); node; node = node->next)
        windows.push_back(g_object_ptr<GtkWindow>::retain(GTK_WINDOW(node->data)));
    return windows;
}

WebKitWebView* first_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto* found = first_web_view(child)) return found;
    return nullptr;
}

// Editing goes to the web view that holds the focus, else to the window's
// only one; the web view applies it to the page's focused field or selection.
WebKitWebView* target_web_view(GtkWindow* window) {
    if (!window) return nullptr;
    if (auto* focus = gtk_root_get_focus(GTK_ROOT(window)))
        if (auto* view = gtk_widget_get_ancestor(focus, WEBKIT_TYPE_WEB_VIEW)) return WEBKIT_WEB_VIEW(view);
    return first_web_view(GTK_WIDGET(window));
}

void edit(GtkApplication* app, const char* command) {
    if (auto* view = target_web_view(frontmost_window(app))) webkit_web_view_execute_editing_command(view, command);
}

g_object_ptr<GdkTexture> icon_texture(const window_icon& icon) {
    constexpr auto side = window_icon::side;
    if (icon.rgba.size() != static_cast<std::size_t>(side * side * 4)) return {};
    g_bytes_ptr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    return g_object_ptr<GdkTexture>::adopt(gdk_memory_texture_new(side, side, GDK_MEMORY_R8G8B8A8, bytes.get(), side * 4));
}

// The standard About dialog with the name, the version and the icon only.
// Like the system's About panel there is one: choosing About again raises it.
void show_about(menu_state& state) {
    if (!state.about_dialog) {
        auto* dialog = gtk_about_dialog_new();
        auto* about = GTK_ABOUT_DIALOG(dialog);
        gtk_about_dialog_set_program_name(about, state.about.name.c_str());
        gtk_about_dialog_set_version(about, state.about.version.c_str());
        if (auto logo = icon_texture(state.about.icon)) gtk_about_dialog_set_logo(about, GDK_PAINTABLE(logo.get()));
        // Not an application window: it must not keep the application running
        // once the main window has closed, so it goes with its parent.
        gtk_window_set_transient_for(GTK_WINDOW(dialog), frontmost_window(state.app));
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
        state.about_dialog = GTK_WINDOW(dialog);
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&state.about_dialog));
    }
    gtk_window_present(state.about_dialog);
}

// There is no hiding an application here: its windows are minimised.
void hide_application(GtkApplication* app) {
    for (const auto& window : application_windows(app)) gtk_window_minimize(window.get());
}

// Destroying the windows first lets each web view end its web process the
// usual way before the event loop stops.
void quit_application(GtkApplication* app) {
    for (const auto& window : application_windows(app)) gtk_window_destroy(window.get());
    g_application_quit(G_APPLICATION(app));
}

void toggle_maximized(GtkWindow* window) {
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

void toggle_full_screen(GtkWindow* window) {
    if (gtk_window_is_fullscreen(window))
        gtk_window_unfullscreen(window);
    else
        gtk_window_fullscreen(window);
}

void perform(menu_state& state, menu_action action) {
    auto* app = state.app;
    auto* window = frontmost_window(app);
    switch (action) {
        case menu_action::about: return show_about(state);
        case menu_action::hide: return hide_application(app);
        case menu_action::hide_others: return;
        case menu_action::quit: return quit_application(app);
        case menu_action::close_window:
            if (window) gtk_window_close(window);
            return;
        case menu_action::undo: return edit(app, WEBKIT_EDITING_COMMAND_UNDO);
        case menu_action::redo: return edit(app, WEBKIT_EDITING_COMMAND_REDO);
        case menu_action::cut: return edit(app, WEBKIT_EDITING_COMMAND_CUT);
        case menu_action::copy: return edit(app, WEBKIT_EDITING_COMMAND_COPY);
        case menu_action::paste: return edit(app, WEBKIT_EDITING_COMMAND_PASTE);
        case menu_action::select_all: return edit(app, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        case menu_action::toggle_full_screen:
            if (window) toggle_full_screen(window);
            return;
        case menu_action::minimize:
            if (window) gtk_window_minimize(window);
            return;
        case menu_action::zoom:
            if (window) toggle_maximized(window);
            return;
    }
}

void on_activate(GSimpleAction* action, GVariant*, gpointer state) {
    const auto which = static_cast<menu_action>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), action_key)));
    perform(*static_cast<menu_state*>(state), which);
}

// Hiding other applications has no counterpart on this desktop: the item is
// shown, disabled.
bool has_counterpart(menu_action action) { return action != menu_action::hide_others; }

void add_action(GtkApplication* app, const char* name, bool enabled) {
    auto action = g_object_ptr<GSimpleAction>::adopt(g_simple_action_new(name, nullptr));
    g_simple_action_set_enabled(action.get(), enabled);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
}

}  // namespace

void add_menu_actions(GtkApplication* app, about_identity about) {
    auto* state = new menu_state{app, std::move(about)};
    g_object_set_data_full(G_OBJECT(app), state_key, state, [](gpointer data) { delete static_cast<menu_state*>(data); });
    for (const auto action : all_menu_actions) {
        const std::string name(action_name(action));
        auto simple = g_object_ptr<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
        g_simple_action_set_enabled(simple.get(), has_counterpart(action));
        g_object_set_data(G_OBJECT(simple.get()), action_key, GINT_TO_POINTER(static_cast<int>(action)));
        g_signal_connect(simple.get(), "activate", G_CALLBACK(on_activate), state);
        g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(simple.get()));
    }
    add_action(app, services_action, false);
}

}  // namespace brindlewick::shell::gtk
