// The standard menu bar as data: its submenus, items, shortcuts and the
// labels that carry the application's name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/menu_model.hpp"
#include "core/semantic_version.hpp"

namespace brindlewick::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Modifiers are written in a fixed order ahead of the key. For example, option and command with
// key "h" give "Option-Command-h".
std::string shortcut_text(const key_shortcut& shortcut) {
    std::string text;
    if (shortcut.modifiers.control) text += "Control-";
    if (shortcut.modifiers.option) text += "Option-";
    if (shortcut.modifiers.shift) text += "Shift-";
    if (shortcut.modifiers.command) text += "Command-";
    return text + shortcut.key;
}

// One line per entry: "label [shortcut]", "---" for a separator and
// "title >" for a submenu.
std::vector<std::string> layout(const submenu& menu) {
    std::vector<std::string> lines;
    for (const auto& entry : menu.entries) {
        // Separators are checked first, then submenus. Any other entry is taken as a menu_item,
        // and std::get throws if that assumption is wrong.
        if (std::holds_alternative<menu_separator>(entry.value)) {
            lines.emplace_back("---");
        } else if (const auto* nested = std::get_if<submenu>(&entry.value)) {
            lines.push_back(nested->title + " >");
        } else {
            const auto& item = std::get<menu_item>(entry.value);
            lines.push_back(item.shortcut ? item.label + " [" + shortcut_text(*item.shortcut) + "]" : item.label);
        }
    }
    return lines;
}

// Returns the first submenu with that title. Throwing when none is found makes the test fail with
// a message instead of using a bad reference.
const submenu& menu_titled(const menu_bar& bar, const std::string& title) {
    for (const auto& menu : bar.menus)
        if (menu.title == title) return menu;
    throw std::runtime_error("no submenu " + title);
}

// With both names "Brindlewick" the bar has six submenus in display order. Only Window and Help
// carry special roles, and Help has no entries.
TEST(MenuBar, HoldsSixSubmenusInDisplayOrder) {
    const auto bar = standard_menu_bar("Brindlewick", "Brindlewick");
    std::vector<std::string> titles;
    std::vector<menu_role> roles;
    for (const auto& menu : bar.menus) {
        titles.push_back(menu.title);
        roles.push_back(menu.role);
    }
    EXPECT_THAT(titles, ElementsAre("Brindlewick", "File", "Edit", "View", "Window", "Help"));
    EXPECT_THAT(roles, ElementsAre(menu_role::none, menu_role::none, menu_role::none, menu_role::none,
                                   menu_role::windows, menu_role::help));
    EXPECT_THAT(bar.menus.back().entries, IsEmpty());
}

// The application menu's title is the package name; its labels carry the
// running application's name, which may differ.
TEST(MenuBar, ApplicationMenuHasEightEntriesAndNoShowAll) {
    const auto bar = standard_menu_bar("Brindlewick", "Кронвиль");
    const auto& menu = bar.menus.front();
    EXPECT_EQ(menu.title, "Brindlewick");
    EXPECT_THAT(layout(menu), ElementsAre("About Кронвиль", "---", "Services >", "---",
                                          "Hide Кронвиль [Command-h]", "Hide Others [Option-Command-h]", "---",
                                          "Quit Кронвиль [Command-q]"));
    // Entry 2 is the Services submenu in the layout above; std::get throws if it is anything else.
    const auto& services = std::get<submenu>(menu.entries[2].value);
    EXPECT_EQ(services.role, menu_role::services);
    EXPECT_THAT(services.entries, IsEmpty());
}

// Each submenu's layout is checked in turn. The actions are then collected across all menus in bar
// order, but only from direct items, so the nested Services submenu adds nothing. close_window
// appears twice, once from File and once from Window.
TEST(MenuBar, EveryItemHasItsShortcutAndAction) {
    const auto bar = standard_menu_bar("Brindlewick", "Brindlewick");
    EXPECT_THAT(layout(menu_titled(bar, "File")), ElementsAre("Close Window [Command-w]"));
    EXPECT_THAT(layout(menu_titled(bar, "Edit")),
                ElementsAre("Undo [Command-z]", "Redo [Shift-Command-z]", "---", "Cut [Command-x]",
                            "Copy [Command-c]", "Paste [Command-v]", "Select All [Command-a]"));
    // Full screen takes Control as well as Command: Command-F stays free.
    EXPECT_THAT(layout(menu_titled(bar, "View")), ElementsAre("Toggle Full Screen [Control-Command-f]"));
    EXPECT_THAT(layout(menu_titled(bar, "Window")),
                ElementsAre("Minimize [Command-m]", "Zoom", "---", "Close Window [Command-w]"));

    std::vector<menu_action> actions;
    for (const auto& menu : bar.menus)
        for (const auto& entry : menu.entries)
            if (const auto* item = std::get_if<menu_item>(&entry.value)) actions.push_back(item->action);
    EXPECT_THAT(actions, ElementsAre(menu_action::about, menu_action::hide, menu_action::hide_others, menu_action::quit,
                                     menu_action::close_window, menu_action::undo, menu_action::redo, menu_action::cut,
                                     menu_action::copy, menu_action::paste, menu_action::select_all,
                                     menu_action::toggle_full_screen, menu_action::minimize, menu_action::zoom,
                                     menu_action::close_window));
}

// Backends register actions by name: two actions must never share one.
TEST(MenuBar, ActionNamesAreDistinct) {
    // insert().second is false for a name already seen. The size check then confirms that each
    // action produced exactly one name.
    std::set<std::string_view> names;
    for (const auto action : all_menu_actions)
        EXPECT_TRUE(names.insert(action_name(action)).second) << action_name(action);
    EXPECT_EQ(names.size(), all_menu_actions.size());
}

// The prefix and name are joined by one space, and whitespace, including no-break, ideographic and
// em spaces, is trimmed only at the label's ends. An empty or all-space name leaves the bare
// prefix. A lone leading byte of a truncated UTF-8 sequence is kept as part of the name.
TEST(AppNameLabel, TrimsTheResultAndFallsBackToTheBareWord) {
    struct row {
        std::string name;
        std::string label;
    };
    const std::vector<row> rows = {
        {"Brindlewick", "About Brindlewick"},
        {"", "About"},
        {"   ", "About"},
        {"\t\n", "About"},
        {" Brindlewick  ", "About  Brindlewick"},  // only the label's ends are trimmed
        {"Two  Words", "About Two  Words"},
        {"\u00A0\u3000", "About"},             // no-break and ideographic spaces
        {"Кронвиль\u2003", "About Кронвиль"},  // em space after a Cyrillic name
        {"Name\xC2", "About Name\xC2"},        // a truncated sequence is kept, not taken for space
    };
    for (const auto& [name, label] : rows) EXPECT_EQ(app_name_label("About", name), label) << '"' << name << '"';

    // With an empty application name, every label that carries the name falls back to its bare
    // word, while "Hide Others" and the shortcuts stay the same.
    const auto bar = standard_menu_bar("Brindlewick", "");
    EXPECT_THAT(layout(bar.menus.front()), ElementsAre("About", "---", "Services >", "---", "Hide [Command-h]",
                                                       "Hide Others [Option-Command-h]", "---", "Quit [Command-q]"));
}

// Parsing and then formatting must reproduce the text exactly, for a plain version, a prerelease,
// build metadata, both together, and multi-digit parts.
TEST(SemanticVersion, FormatsWhatItParses) {
    for (const char* text : {"0.1.5", "1.2.3-rc.1", "1.2.3+sha.5", "10.20.30-alpha.1+build.7"}) {
        const auto parsed = parse_semantic_version(text);
        ASSERT_TRUE(parsed.ok()) << text;
        EXPECT_EQ(format_semantic_version(parsed.value()), text);
    }
}

}  // namespace
}  // namespace brindlewick::shell
