#pragma once
// The standard menu bar on GTK: the core's menu model rendered as the
// application's GMenu menubar, its actions and their accelerators.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "brindlewick/shell/config.hpp"
#include "brindlewick/shell/result.hpp"
#include "core/menu_model.hpp"

namespace brindlewick::shell::gtk {

// The Services submenu has no counterpart here: its item names this action,
// which stays disabled, so the submenu is shown but cannot be opened.
inline constexpr const char* services_action = "services";

// What the About dialog shows, and nothing more.
struct about_identity {
    std::string name;
    std::string version;
    window_icon icon;
};

// Installs the menu bar on the application before any window exists; every
// window's menu bar shows this model. Fails when an item cannot be rendered.
result<void> install_menu_bar(GtkApplication* app, const menu_bar& bar, about_identity about);

// The accelerators that an item's shortcut becomes on this platform, the
// one shown in the menu first; empty when the item has no shortcut.
std::vector<std::string> accelerators_for(const menu_item& item);

// Registers one application action ("app.<name>") for every menu action.
void add_menu_actions(GtkApplication* app, about_identity about);

}  // namespace brindlewick::shell::gtk
