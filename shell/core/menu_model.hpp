#pragma once
// The application's standard menu bar as plain data. Each backend renders it
// with its own toolkit; none of them decides what the menu holds.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brindlewick::shell {

// What a menu item does. Every action is the window shell's own: no code of
// the program runs for a menu item.
enum class menu_action {
    about,
    hide,
    hide_others,
    quit,
    close_window,
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    toggle_full_screen,
    minimize,
    zoom,
};

inline constexpr std::array all_menu_actions{
    menu_action::about,      menu_action::hide,       menu_action::hide_others, menu_action::quit,
    menu_action::close_window, menu_action::undo,     menu_action::redo,        menu_action::cut,
    menu_action::copy,       menu_action::paste,      menu_action::select_all,  menu_action::toggle_full_screen,
    menu_action::minimize,   menu_action::zoom,
};

// The modifiers as the menu names them; a backend maps them onto its own
// keyboard convention.
struct modifier_set {
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    bool operator==(const modifier_set&) const = default;
};

// One key with its modifiers. The key is a lower-case letter; Shift is a
// modifier, never an upper-case key.
struct key_shortcut {
    char key = 0;
    modifier_set modifiers;
    bool operator==(const key_shortcut&) const = default;
};

struct menu_item {
    std::string label;
    std::optional<key_shortcut> shortcut;
    menu_action action = menu_action::about;
    bool operator==(const menu_item&) const = default;
};

struct menu_separator {
    bool operator==(const menu_separator&) const = default;
};

// Submenus that the system fills or manages on its own, found by role once
// the menu bar is built.
enum class menu_role { none, services, windows, help };

struct menu_entry;

struct submenu {
    std::string title;
    menu_role role = menu_role::none;
    std::vector<menu_entry> entries;
};

struct menu_entry {
    std::variant<menu_item, menu_separator, submenu> value;
};

struct menu_bar {
    std::vector<submenu> menus;
};

// "About", "Hide" or "Quit" followed by the application's name, with white
// space trimmed from both ends: the bare word when the name is empty.
std::string app_name_label(std::string_view word, std::string_view app_name);

// The standard menu bar. The application menu's title is the package name;
// three of its labels carry the running application's name.
menu_bar standard_menu_bar(std::string_view package_name, std::string_view app_name);

// A stable lower-case name for each action ("close-window"), for backends
// that register actions by name.
std::string_view action_name(menu_action action);

}  // namespace brindlewick::shell
