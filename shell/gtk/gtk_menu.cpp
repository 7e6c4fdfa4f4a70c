// Renders the menu model as a GMenu menubar. Separators become sections,
// which is how GTK draws a separated group; every item names an application
// action and carries the accelerator that the menu shows.

#include "gtk/gtk_menu.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtk/gobject_ptr.hpp"

namespace brindlewick::shell::gtk {
namespace {

using accelerator_table = std::map<std::string, std::vector<std::string>>;

// Prefixes the action's name with "app." because every menu action is registered on the
// application's own action map, so a name n becomes "app.n".
std::string app_action(menu_action action) { return "app." + std::string(action_name(action)); }

// Parsing can succeed yet leave the key at 0; that case also counts as invalid, so only strings
// that name an actual key pass.
bool is_valid_accelerator(const std::string& accelerator) {
    guint key = 0;
    GdkModifierType modifiers{};
    return gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers) && key != 0;
}

// An item with a shortcut is accepted only if every one of its accelerators parses. The first is
// shown in the menu, and the whole list is kept under the item's action for install_menu_bar to
// register. A later item with the same action replaces the list.
result<g_object_ptr<GMenuItem>> render_item(const menu_item& item, accelerator_table& accelerators) {
    const auto action = app_action(item.action);
    auto rendered = g_object_ptr<GMenuItem>::adopt(g_menu_item_new(item.label.c_str(), action.c_str()));
    if (!item.shortcut) return rendered;
    auto keys = accelerators_for(item);
    if (keys.empty()) return fail("the shortcut of \"" + item.label + "\" has no accelerator here");
    for (const auto& key : keys)
        if (!is_valid_accelerator(key)) return fail("the shortcut of \"" + item.label + "\" is not a valid accelerator: " + key);
    g_menu_item_set_attribute(rendered.get(), "accel", "s", keys.front().c_str());
    accelerators[action] = std::move(keys);
    return rendered;
}

// Declared ahead because submenus and entry lists render each other recursively.
result<g_object_ptr<GMenu>> render_entries(const std::vector<menu_entry>& entries, accelerator_table& accelerators);

result<g_object_ptr<GMenuItem>> render_submenu(const submenu& menu, accelerator_table& accelerators) {
    auto rendered = render_entries(menu.entries, accelerators);
    if (!rendered) return std::move(rendered).take_error();
    auto item = g_object_ptr<GMenuItem>::adopt(
        g_menu_item_new_submenu(menu.title.c_str(), G_MENU_MODEL(rendered.value().get())));
    // Only the Services submenu gets an action. It names the disabled services action.
    if (menu.role == menu_role::services)
        g_menu_item_set_attribute(item.get(), G_MENU_ATTRIBUTE_ACTION, "s", (std::string("app.") + services_action).c_str());
    return item;
}

result<g_object_ptr<GMenu>> render_entries(const std::vector<menu_entry>& entries, accelerator_table& accelerators) {
    auto menu = g_object_ptr<GMenu>::adopt(g_menu_new());
    auto section = g_object_ptr<GMenu>::adopt(g_menu_new());
    // Appends the open section only if it holds items, then starts a new one. For example, entries
    // A, separator, separator, B give exactly two sections, {A} and {B}, and leading or trailing
    // separators add nothing.
    const auto close_section = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
            g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
        section = g_object_ptr<GMenu>::adopt(g_menu_new());
    };
    for (const auto& entry : entries) {
        if (std::holds_alternative<menu_separator>(entry.value)) {
            close_section();
            continue;
        }
        auto item = std::holds_alternative<submenu>(entry.value)
                        ? render_submenu(std::get<submenu>(entry.value), accelerators)
                        : render_item(std::get<menu_item>(entry.value), accelerators);
        // The first item that fails aborts the whole list, and its error is passed up unchanged.
        if (!item) return std::move(item).take_error();
        g_menu_append_item(section.get(), item.value().get());
    }
    close_section();
    return menu;
}

}  // namespace

std::vector<std::string> accelerators_for(const menu_item& item) {
    if (!item.shortcut) return {};
    const auto key = std::string(1, item.shortcut->key);
    const auto& modifiers = item.shortcut->modifiers;
    // Command maps to Primary, which is the Control key here: a chord of
    // both would collapse into Control-F and take the page's own find key.
    // Full screen therefore gets the desktop's F11 first, and keeps the
    // two-modifier chord with Super, the key where Command sits.
    if (modifiers.command && modifiers.control) {
        // For example, Command and Control with key f give "<Control><Super>f". Full screen
        // instead gets {"F11", "<Control><Super>f"}, so F11 is the one the menu shows.
        std::string chord = "<Control><Super>" + key;
        if (item.action == menu_action::toggle_full_screen) return {"F11", chord};
        return {chord};
    }
    // Modifiers are added in a fixed order: Shift, Alt, Control, Primary. For example, Command and
    // Shift with key z give "<Shift><Primary>z".
    std::string accelerator;
    if (modifiers.shift) accelerator += "<Shift>";
    if (modifiers.option) accelerator += "<Alt>";
    if (modifiers.control) accelerator += "<Control>";
    if (modifiers.command) accelerator += "<Primary>";
    return {accelerator + key};
}

// Every menu is rendered before anything touches the application, so a rendering error returns
// with no actions, accelerators or menubar installed.
result<void> install_menu_bar(GtkApplication* app, const menu_bar& bar, about_identity about) {
    accelerator_table accelerators;
    auto menubar = g_object_ptr<GMenu>::adopt(g_menu_new());
    for (const auto& menu : bar.menus) {
        auto item = render_submenu(menu, accelerators);
        if (!item) return std::move(item).take_error();
        g_menu_append_item(menubar.get(), item.value().get());
    }
    add_menu_actions(app, std::move(about));
    for (const auto& [action, keys] : accelerators) {
        std::vector<const char*> list;
        for (const auto& key : keys) list.push_back(key.c_str());
        // GTK reads the list up to a null entry. The strings are borrowed from `accelerators`,
        // which outlives the call.
        list.push_back(nullptr);
        gtk_application_set_accels_for_action(app, action.c_str(), list.data());
    }
    // Set last, once the actions and accelerators it refers to are in place.
    gtk_application_set_menubar(app, G_MENU_MODEL(menubar.get()));
    return {};
}

}  // namespace brindlewick::shell::gtk
