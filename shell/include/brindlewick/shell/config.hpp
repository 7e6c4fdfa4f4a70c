#pragma once
// The application's configuration as immutable records. They are parsed
// once from the documents embedded at build time and never change.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brindlewick::shell {

struct logical_size {
    double width = 0;
    double height = 0;
    bool operator==(const logical_size&) const = default;
};

struct logical_position {
    double x = 0;
    double y = 0;
    bool operator==(const logical_position&) const = default;
};

struct rgba_color {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const rgba_color&) const = default;
};

enum class window_theme { light, dark };
enum class title_bar_style { visible, transparent, overlay };
enum class background_throttling { disabled, suspend, throttle };
enum class scroll_bar_style { default_style };

// Either a plain switch or a margin to keep the window inside the work area.
struct prevent_overflow {
    bool enabled = false;
    std::optional<logical_size> margin;
    bool operator==(const prevent_overflow&) const = default;
};

// A page address: an absolute external URL or a path inside the local content.
struct page_address {
    enum class kind { external, local_path };
    kind type = kind::local_path;
    std::string text = "index.html";
    bool operator==(const page_address&) const = default;
};

// One window and its web view. The initialisers are the values that apply
// when a definition leaves a field out.
struct window_definition {
    std::string label = "main";
    bool create = true;
    page_address url;
    std::string title = "Brindlewick";
    double width = 800.0;
    double height = 600.0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<double> x;
    std::optional<double> y;
    bool center = false;
    bool drag_drop_enabled = true;
    std::optional<prevent_overflow> prevent_overflow_setting;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool shadow = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<window_theme> theme;
    title_bar_style title_bar = title_bar_style::visible;
    bool hidden_title = false;
    std::optional<logical_position> traffic_light_position;
    bool accept_first_mouse = false;
    std::optional<std::string> user_agent;
    bool zoom_hotkeys_enabled = false;
    bool incognito = false;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    bool javascript_disabled = false;
    std::optional<bool> devtools;
    std::optional<rgba_color> background_color;
    std::optional<background_throttling> background_throttling_policy;
    bool allow_link_preview = true;
    // Fields that this product leaves empty; kept so that a document that
    // sets them is still understood.
    std::string window_classname;
    std::string tabbing_identifier;
    std::string additional_browser_args;
    std::string parent;
    std::string data_directory;
    std::string proxy_url;
    std::string activity_name;
    std::string created_by_activity_name;
    std::string requested_by_scene_identifier;
    bool browser_extensions_enabled = false;
    bool disable_input_accessory_view = false;
    bool use_https_scheme = false;
    bool general_autofill_enabled = true;
    scroll_bar_style scroll_bar = scroll_bar_style::default_style;

    bool operator==(const window_definition&) const = default;
};

struct security_settings {
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_content_security_policy;
    bool add_hashes_and_nonces = true;
    bool freeze_prototype = false;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    std::vector<std::string> capabilities;
};

struct semantic_version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
    bool operator==(const semantic_version&) const = default;
};

struct app_config {
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    std::vector<window_definition> windows;
    security_settings security;
    std::string dev_url;
    std::string local_content_dir;
    std::vector<std::string> icons;
    bool with_global_api = false;
    bool macos_private_api = false;
    bool tray_icon = false;
};

struct package_info {
    std::string name;
    semantic_version version;
    std::string authors;
    std::string description;
    std::string short_name;
};

// 32 x 32 pixels, four bytes each in the order red, green, blue, alpha,
// rows from top to bottom.
struct window_icon {
    static constexpr int side = 32;
    std::vector<std::uint8_t> rgba;
};

}  // namespace brindlewick::shell
