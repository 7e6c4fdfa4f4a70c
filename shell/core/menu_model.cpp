/*
 * Builds the standard menu bar as plain values and gives each menu action a stable name. Small
 * builders assemble each submenu from items, separators and nested submenus. standard_menu_bar
 * builds all six and moves them into the bar in display order. Labels that carry the application's
 * name go through app_name_label, which trims Unicode white space with a small UTF-8 decoder, so a
 * blank name leaves only the bare word.
 */
#include "core/menu_model.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace brindlewick::shell {
namespace {

// The Unicode White_Space code points: a name reported by the system may
// carry any of them, not only ASCII blanks.
constexpr std::array<std::pair<char32_t, char32_t>, 10> white_space_ranges{{
    {0x0009, 0x000D}, {0x0020, 0x0020}, {0x0085, 0x0085}, {0x00A0, 0x00A0}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000},
}};

// A linear search over the ten ranges, whose bounds are inclusive.
bool is_white_space(char32_t code_point) {
    return std::any_of(white_space_ranges.begin(), white_space_ranges.end(),
                       [&](const auto& range) { return code_point >= range.first && code_point <= range.second; });
}

// Decodes the UTF-8 sequence at `at` and returns its length. An invalid
// sequence counts as one byte that is not white space.
std::size_t decode(std::string_view text, std::size_t at, char32_t& code_point) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    // The length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or any other lead gives 0. For example, 0xE3 >> 4 is 0xE, so the length is
    // 3.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // An invalid or truncated sequence becomes U+FFFD and advances one byte. Since U+FFFD is not
    // white space, that byte is kept in the trimmed text.
    if (length == 0 || at + length > text.size()) {
        code_point = 0xFFFD;
        return 1;
    }
    // The mask keeps the lead byte's payload bits: 0x7F >> 2 is 0x1F (five bits), >> 3 is 0x0F and
    // >> 4 is 0x07.
    code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next >> 6) != 0x2) {
            code_point = 0xFFFD;
            return 1;
        }
        // Example: E3 80 80 gives 0x3, then 0xC0, then 0x3000, the ideographic space, which counts
        // as white space.
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return length;
}

std::string_view trim_white_space(std::string_view text) {
    // begin starts past the end and end at zero, so a text with no code point that is not white
    // space leaves begin >= end and yields an empty view.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        char32_t code_point = 0;
        const auto length = decode(text, at, code_point);
        if (!is_white_space(code_point)) {
            // begin keeps the first non-blank start, while end moves past each later non-blank
            // code point, so blanks inside the text are kept.
            begin = std::min(begin, at);
            end = at + length;
        }
        at += length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

menu_entry item(std::string label, std::optional<key_shortcut> shortcut, menu_action action) {
    return {menu_item{std::move(label), shortcut, action}};
}

menu_entry separator() { return {menu_separator{}}; }

// Command alone; shortcuts with more modifiers spell out their key_shortcut.
key_shortcut command(char key) { return {key, {.command = true}}; }

submenu window_menu() {
    return {"Window", menu_role::windows, {
        item("Minimize", command('m'), menu_action::minimize),
        item("Zoom", std::nullopt, menu_action::zoom),
        separator(),
        item("Close Window", command('w'), menu_action::close_window),
    }};
}

submenu help_menu() { return {"Help", menu_role::help, {}}; }

// The title is the package name, while the About, Hide and Quit labels use the application's name.
// The Services submenu stays empty, marked only by its role.
submenu application_menu(std::string_view package_name, std::string_view app_name) {
    return {std::string(package_name), menu_role::none, {
        item(app_name_label("About", app_name), std::nullopt, menu_action::about),
        separator(),
        {submenu{"Services", menu_role::services, {}}},
        separator(),
        item(app_name_label("Hide", app_name), command('h'), menu_action::hide),
        item("Hide Others", key_shortcut{'h', {.command = true, .option = true}}, menu_action::hide_others),
        separator(),
        item(app_name_label("Quit", app_name), command('q'), menu_action::quit),
    }};
}

submenu file_menu() { return {"File", menu_role::none, {item("Close Window", command('w'), menu_action::close_window)}}; }

submenu edit_menu() {
    return {"Edit", menu_role::none, {
        item("Undo", command('z'), menu_action::undo),
        item("Redo", key_shortcut{'z', {.command = true, .shift = true}}, menu_action::redo),
        separator(),
        item("Cut", command('x'), menu_action::cut),
        item("Copy", command('c'), menu_action::copy),
        item("Paste", command('v'), menu_action::paste),
        item("Select All", command('a'), menu_action::select_all),
    }};
}

submenu view_menu() {
    return {"View", menu_role::none, {
        item("Toggle Full Screen", key_shortcut{'f', {.command = true, .control = true}}, menu_action::toggle_full_screen),
    }};
}

}  // namespace

// The space is always added and then trimmed with the name's own blanks. "About" with an empty
// name gives "About". "Quit" with "Notes" followed by U+3000 gives "Quit Notes". Blanks at the
// start of the name sit inside the label and survive.
std::string app_name_label(std::string_view word, std::string_view app_name) {
    std::string label(word);
    label += ' ';
    label += app_name;
    return std::string(trim_white_space(label));
}

menu_bar standard_menu_bar(std::string_view package_name, std::string_view app_name) {
    // "Window" and "Help" come first because a system that manages them
    // looks them up by role once the bar is assembled; the display order is
    // the bar's own.
    auto window = window_menu();
    auto help = help_menu();
    auto application = application_menu(package_name, app_name);
    auto file = file_menu();
    auto edit = edit_menu();
    auto view = view_menu();
    menu_bar bar;
    // Matches the six menus pushed below.
    bar.menus.reserve(6);
    // Pointers let one loop move the six locals in display order: application, File, Edit, View,
    // Window, Help.
    for (auto* menu : {&application, &file, &edit, &view, &window, &help}) bar.menus.push_back(std::move(*menu));
    return bar;
}

std::string_view action_name(menu_action action) {
    switch (action) {
        case menu_action::about: return "about";
        case menu_action::hide: return "hide";
        case menu_action::hide_others: return "hide-others";
        case menu_action::quit: return "quit";
        case menu_action::close_window: return "close-window";
        case menu_action::undo: return "undo";
        case menu_action::redo: return "redo";
        case menu_action::cut: return "cut";
        case menu_action::copy: return "copy";
        case menu_action::paste: return "paste";
        case menu_action::select_all: return "select-all";
        case menu_action::toggle_full_screen: return "toggle-full-screen";
        case menu_action::minimize: return "minimize";
        case menu_action::zoom: return "zoom";
    }
    // Reached only for a value outside the enumerators, since each named action has a case above.
    return "unknown";
}

}  // namespace brindlewick::shell
