/*
 * Turns the embedded application document, a JSON text, into an app_document holding configuration
 * and package records. parse_app_document parses the text and hands each top-level section to a
 * helper, and each window to parse_window_definition, which spreads its keys over the read_*
 * helpers. Every helper reads through a json_reader: member() marks a key as known, and the
 * reader's destructor rejects any key never looked up. A key that is accepted but refused, such as
 * windowEffects or trayIcon, must therefore still be looked up. Defects surface as
 * std::runtime_error carrying the location built by json_reader::path.
 */
#include "core/config_document.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "core/json_reader.hpp"
#include "core/semantic_version.hpp"
#include "core/url.hpp"

namespace brindlewick::shell {
namespace {

// An address with a scheme is external and must parse; anything else names
// a path inside the local content.
page_address parse_page_address(const std::string& text, const std::string& where) {
    const auto colon = text.find(':');
    const auto slash = text.find('/');
    const bool has_scheme = colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash);
    if (!has_scheme) return {page_address::kind::local_path, text};
    // An external address must both parse and carry a host, and either failure throws with the
    // caller's location. The text returned is the parsed URL's text, not the input.
    auto url = parse_absolute_url(text);
    if (!url) throw std::runtime_error(fmt::format("{}: \"{}\" is not a valid URL: {}", where, text, url.error()));
    if (url->host.empty()) throw std::runtime_error(fmt::format("{}: \"{}\" has no host", where, text));
    return {page_address::kind::external, url->text};
}

// Sets target only when the key holds a string equal to one of the listed names. An absent or null
// key leaves target as it was. Any other value, such as an unlisted string or a number, goes to
// defect, which throws.
template <class Enum>
void read_choice(json_reader& reader, const char* key, std::optional<Enum>& target,
                 std::initializer_list<std::pair<const char*, Enum>> choices) {
    const auto* value = reader.member(key);
    if (!value || value->is_null()) return;
    if (value->is_string())
        for (const auto& [name, choice] : choices)
            if (*value == name) {
                target = choice;
                return;
            }
    reader.defect(key, "unsupported value " + value->dump());
}

// Takes three or four whole numbers from 0 to 255, and alpha stays 255 when the fourth is missing:
// [10, 20, 30] gives (10, 20, 30, 255). Negative, fractional or out-of-range entries give nullopt,
// and the caller reports it.
std::optional<rgba_color> parse_color(const nlohmann::json& value) {
    if (!value.is_array() || value.size() < 3 || value.size() > 4) return std::nullopt;
    std::uint8_t channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number_unsigned() || value[i].get<unsigned>() > 255) return std::nullopt;
        channels[i] = static_cast<std::uint8_t>(value[i].get<unsigned>());
    }
    return rgba_color{channels[0], channels[1], channels[2], channels[3]};
}

void read_geometry(json_reader& reader, window_definition& window) {
    reader.number("width", window.width);
    reader.number("height", window.height);
    reader.number("minWidth", window.min_width);
    reader.number("minHeight", window.min_height);
    reader.number("maxWidth", window.max_width);
    reader.number("maxHeight", window.max_height);
    reader.number("x", window.x);
    reader.number("y", window.y);
    reader.flag("center", window.center);
    // A boolean switches overflow prevention on or off with no size, while an object with width
    // and height switches it on with that size. Absent or null leaves the default.
    if (const auto* value = reader.member("preventOverflow"); value && !value->is_null()) {
        if (value->is_boolean())
            window.prevent_overflow_setting = prevent_overflow{value->get<bool>(), std::nullopt};
        else if (value->is_object() && value->contains("width") && value->contains("height"))
            window.prevent_overflow_setting =
                prevent_overflow{true, logical_size{value->at("width").get<double>(), value->at("height").get<double>()}};
        else
            reader.defect("preventOverflow", "expected true, false or {width, height}");
    }
}

void read_frame(json_reader& reader, window_definition& window) {
    reader.flag("resizable", window.resizable);
    reader.flag("maximizable", window.maximizable);
    reader.flag("minimizable", window.minimizable);
    reader.flag("closable", window.closable);
    reader.flag("fullscreen", window.fullscreen);
    reader.flag("maximized", window.maximized);
    reader.flag("focus", window.focus);
    reader.flag("focusable", window.focusable);
    reader.flag("visible", window.visible);
    reader.flag("decorations", window.decorations);
    reader.flag("transparent", window.transparent);
    reader.flag("shadow", window.shadow);
    reader.flag("alwaysOnTop", window.always_on_top);
    reader.flag("alwaysOnBottom", window.always_on_bottom);
    reader.flag("visibleOnAllWorkspaces", window.visible_on_all_workspaces);
    reader.flag("contentProtected", window.content_protected);
    reader.flag("skipTaskbar", window.skip_taskbar);
    reader.flag("hiddenTitle", window.hidden_title);
    reader.flag("acceptFirstMouse", window.accept_first_mouse);
    read_choice(reader, "theme", window.theme, {{"light", window_theme::light}, {"dark", window_theme::dark}});
    // Read into a local optional so that an absent or null titleBarStyle falls back to visible
    // instead of leaving the field empty.
    std::optional<title_bar_style> style;
    read_choice(reader, "titleBarStyle", style,
                {{"visible", title_bar_style::visible},
                 {"transparent", title_bar_style::transparent},
                 {"overlay", title_bar_style::overlay}});
    window.title_bar = style.value_or(title_bar_style::visible);
    if (const auto* value = reader.member("trafficLightPosition"); value && !value->is_null()) {
        // defect throws, so the at() calls below run only for an object that holds both x and y.
        if (!value->is_object() || !value->contains("x") || !value->contains("y"))
            reader.defect("trafficLightPosition", "expected {x, y}");
        window.traffic_light_position = logical_position{value->at("x").get<double>(), value->at("y").get<double>()};
    }
    if (const auto* value = reader.member("backgroundColor"); value && !value->is_null()) {
        window.background_color = parse_color(*value);
        if (!window.background_color) reader.defect("backgroundColor", "expected [red, green, blue(, alpha)] of 0-255");
    }
    // Looked up only so the key counts as known; any non-null value is then refused.
    if (const auto* value = reader.member("windowEffects"); value && !value->is_null())
        reader.defect("windowEffects", "window effects are not supported");
}

void read_webview(json_reader& reader, window_definition& window) {
    reader.text("userAgent", window.user_agent);
    reader.flag("zoomHotkeysEnabled", window.zoom_hotkeys_enabled);
    reader.flag("incognito", window.incognito);
    reader.flag("javascriptDisabled", window.javascript_disabled);
    reader.flag("devtools", window.devtools);
    reader.flag("dragDropEnabled", window.drag_drop_enabled);
    reader.flag("allowLinkPreview", window.allow_link_preview);
    reader.flag("browserExtensionsEnabled", window.browser_extensions_enabled);
    reader.flag("disableInputAccessoryView", window.disable_input_accessory_view);
    reader.flag("useHttpsScheme", window.use_https_scheme);
    reader.flag("generalAutofillEnabled", window.general_autofill_enabled);
    std::optional<background_throttling> throttling;
    read_choice(reader, "backgroundThrottling", throttling,
                {{"disabled", background_throttling::disabled},
                 {"suspend", background_throttling::suspend},
                 {"throttle", background_throttling::throttle}});
    window.background_throttling_policy = throttling;
    std::optional<scroll_bar_style> scroll_bar;
    read_choice(reader, "scrollBarStyle", scroll_bar, {{"default", scroll_bar_style::default_style}});
    // Each failing check throws through defect, so the loop indexes only an array of exactly 16
    // entries, and the field is assigned only once all entries pass.
    if (const auto* value = reader.member("dataStoreIdentifier"); value && !value->is_null()) {
        std::array<std::uint8_t, 16> identifier{};
        if (!value->is_array() || value->size() != identifier.size())
            reader.defect("dataStoreIdentifier", "expected 16 numbers of 0-255");
        for (std::size_t i = 0; i < identifier.size(); ++i) {
            if (!(*value)[i].is_number_unsigned() || (*value)[i].get<unsigned>() > 255)
                reader.defect("dataStoreIdentifier", "expected 16 numbers of 0-255");
            identifier[i] = static_cast<std::uint8_t>((*value)[i].get<unsigned>());
        }
        window.data_store_identifier = identifier;
    }
}

void read_unused_texts(json_reader& reader, window_definition& window) {
    reader.text("windowClassname", window.window_classname);
    reader.text("tabbingIdentifier", window.tabbing_identifier);
    reader.text("additionalBrowserArgs", window.additional_browser_args);
    reader.text("parent", window.parent);
    reader.text("dataDirectory", window.data_directory);
    reader.text("proxyUrl", window.proxy_url);
    reader.text("activityName", window.activity_name);
    reader.text("createdByActivityName", window.created_by_activity_name);
    reader.text("requestedBySceneIdentifier", window.requested_by_scene_identifier);
}

// Only keys present in the object overwrite the defaults. A localFileProtocol member must be an
// object, since the nested reader's constructor throws otherwise, and it gets its own unknown-key
// check.
security_settings parse_security(const nlohmann::json& object) {
    security_settings security;
    json_reader reader(object, "security");
    reader.text("contentSecurityPolicy", security.content_security_policy);
    reader.text("developmentContentSecurityPolicy", security.dev_content_security_policy);
    reader.flag("addHashesAndNonces", security.add_hashes_and_nonces);
    reader.flag("freezePrototype", security.freeze_prototype);
    reader.texts("capabilities", security.capabilities);
    if (const auto* files = reader.member("localFileProtocol")) {
        json_reader protocol(*files, reader.path("localFileProtocol"));
        protocol.flag("enabled", security.asset_protocol_enabled);
        protocol.texts("allowedPaths", security.asset_protocol_scope);
    }
    return security;
}

// The version is read as text into config and must then parse as a semantic version. If the key is
// absent, the default already held in config is parsed instead. The product name and the parsed
// version are mirrored into package.
void parse_product(const nlohmann::json& object, app_document& document) {
    json_reader reader(object, "product");
    reader.text("name", document.config.product_name);
    reader.text("executable", document.config.main_binary_name);
    reader.text("version", document.config.version);
    reader.text("identifier", document.config.identifier);
    reader.text("description", document.package.description);
    reader.text("authors", document.package.authors);
    reader.text("shortName", document.package.short_name);
    auto version = parse_semantic_version(document.config.version);
    if (!version) throw std::runtime_error("product.version: " + version.error());
    document.package.name = document.config.product_name;
    document.package.version = version.value();
}

// An absent key adds no windows. Elements are parsed in order with their index in the location, so
// a defect in the third entry is reported under windows[2].
void parse_windows(const nlohmann::json* windows, app_config& config) {
    if (!windows) return;
    if (!windows->is_array()) throw std::runtime_error("windows: expected a list of window definitions");
    for (std::size_t i = 0; i < windows->size(); ++i)
        config.windows.push_back(parse_window_definition((*windows)[i], fmt::format("windows[{}]", i)));
}

}  // namespace

window_definition parse_window_definition(const nlohmann::json& object, const std::string& where) {
    window_definition window;
    // One reader spans all window keys, so every helper below must run on it before it is
    // destroyed at return; otherwise their keys would be reported as unknown.
    json_reader reader(object, where);
    reader.text("label", window.label);
    reader.flag("create", window.create);
    if (const auto* url = reader.member("url")) {
        if (!url->is_string()) reader.defect("url", "expected a string");
        window.url = parse_page_address(url->get<std::string>(), reader.path("url"));
    }
    reader.text("title", window.title);
    read_geometry(reader, window);
    read_frame(reader, window);
    read_webview(reader, window);
    read_unused_texts(reader, window);
    return window;
}

// A text that is not JSON is rewrapped as std::runtime_error, the same type as a defect in its
// content.
app_document parse_app_document(std::string_view text) {
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        throw std::runtime_error(std::string("the application document does not parse: ") + error.what());
    }
    app_document document;
    // The root reader is destroyed at return, after all sections are read, and that is when it
    // rejects unknown top-level keys.
    json_reader reader(root, "app");
    if (const auto* product = reader.member("product")) parse_product(*product, document);
    parse_windows(reader.member("windows"), document.config);
    if (const auto* security = reader.member("security")) document.config.security = parse_security(*security);
    if (const auto* development = reader.member("development")) {
        json_reader dev(*development, "development");
        std::string address;
        dev.text("pageAddress", address);
        // The address goes through parse_page_address so that an external one is validated, but
        // only its text is kept, whichever kind it is.
        document.config.dev_url = parse_page_address(address, "development.pageAddress").text;
    }
    reader.text("localContentDir", document.config.local_content_dir);
    if (const auto* packaging = reader.member("packaging")) {
        json_reader bundle(*packaging, "packaging");
        bundle.texts("icons", document.config.icons);
    }
    reader.flag("pageGlobalApi", document.config.with_global_api);
    reader.flag("macosPrivateApi", document.config.macos_private_api);
    if (const auto* tray = reader.member("trayIcon"); tray && !tray->is_null())
        reader.defect("trayIcon", "a tray icon is not supported");
    return document;
}

}  // namespace brindlewick::shell
