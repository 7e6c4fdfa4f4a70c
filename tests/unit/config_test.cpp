// The embedded application document and the records it becomes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "brindlewick/shell/context.hpp"
#include "core/config_document.hpp"
#include "core/semantic_version.hpp"

namespace brindlewick::shell {
namespace {

using ::testing::HasSubstr;

// Reads the whole file into one string; if the file cannot be opened nothing is copied and the
// result is empty.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces occurrences left to right and resumes after the inserted text, so the replacement is
// never rescanned. For example, "a" to "aa" in "aa" gives "aaaa" and stops.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The real document as a build for https://service.test/ sees it.
std::string app_document_text() {
    // BRINDLEWICK_SOURCE_DIR is a string-literal macro joined to the relative path at compile
    // time.
    auto text = read_text(BRINDLEWICK_SOURCE_DIR "/config/app.json.in");
    // Filling the placeholders as the build does lets fields taken from them (identifier, dev_url,
    // the window url) be checked against fixed text.
    replace_all(text, "@BRINDLEWICK_HOME_PAGE_VALUE@", "https://service.test/");
    replace_all(text, "@BRINDLEWICK_IDENTIFIER@", "test.service");
    return text;
}

// The test below also pins this policy at 177 characters, so changing the text means changing that
// count too.
constexpr const char* configured_policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

TEST(AppDocument, HoldsTheProductIdentityAndPackage) {
    const auto document = parse_app_document(app_document_text());
    const auto& config = document.config;
    EXPECT_EQ(config.product_name, "Brindlewick");
    EXPECT_EQ(config.main_binary_name, "Brindlewick");
    EXPECT_EQ(config.version, "0.1.5");
    EXPECT_EQ(config.identifier, "test.service");
    EXPECT_EQ(config.dev_url, "https://service.test/");
    EXPECT_EQ(config.local_content_dir, "../stub");
    EXPECT_THAT(config.icons, ::testing::ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                     "icons/icon.ico"));
    EXPECT_FALSE(config.with_global_api);
    EXPECT_FALSE(config.macos_private_api);
    EXPECT_FALSE(config.tray_icon);

    const auto& package = document.package;
    EXPECT_EQ(package.name, "Brindlewick");
    // The package keeps the version parsed into parts with empty pre-release and build fields,
    // while config.version keeps the "0.1.5" text.
    EXPECT_EQ(package.version, (semantic_version{0, 1, 5, "", ""}));
    EXPECT_EQ(package.authors, "");
    EXPECT_EQ(package.description, "Кронвиль — десктопное приложение");
    EXPECT_EQ(package.short_name, "app");
}

TEST(AppDocument, HoldsTheSecuritySettings) {
    const auto security = parse_app_document(app_document_text()).config.security;
    ASSERT_TRUE(security.content_security_policy.has_value());
    EXPECT_EQ(*security.content_security_policy, configured_policy);
    // The length check restates the exact comparison above as a count that is easy to read in a
    // failure report.
    EXPECT_EQ(security.content_security_policy->size(), 177u);
    EXPECT_FALSE(security.dev_content_security_policy.has_value());
    EXPECT_TRUE(security.add_hashes_and_nonces);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.asset_protocol_enabled);
    EXPECT_TRUE(security.asset_protocol_scope.empty());
    EXPECT_TRUE(security.capabilities.empty());
}

TEST(AppDocument, HoldsExactlyTheMainWindow) {
    const auto config = parse_app_document(app_document_text()).config;
    ASSERT_EQ(config.windows.size(), 1u);
    // Comparing the whole record means that any extra field the document sets, or any changed
    // default, fails this test.
    window_definition expected;  // every field left out keeps its default
    expected.label = "main";
    expected.create = false;
    // A full https address in the document becomes an external page address, unlike the local_path
    // "index.html" used when url is absent.
    expected.url = {page_address::kind::external, "https://service.test/"};
    expected.title = "Кронвиль";
    expected.width = 1400.0;
    expected.height = 900.0;
    expected.min_width = 1024.0;
    expected.min_height = 700.0;
    expected.center = true;
    expected.drag_drop_enabled = false;
    EXPECT_EQ(config.windows[0], expected);
}

TEST(WindowDefinition, FieldsLeftOutTakeTheirDefaults) {
    // An empty object yields only defaults. "window" is the path prefix put into error messages,
    // as "windows[0]" is in the malformed cases.
    const auto window = parse_window_definition(nlohmann::json::object(), "window");
    EXPECT_EQ(window.label, "main");
    EXPECT_TRUE(window.create);
    EXPECT_EQ(window.url, (page_address{page_address::kind::local_path, "index.html"}));
    EXPECT_EQ(window.width, 800.0);
    EXPECT_EQ(window.height, 600.0);
    // Sizes, positions and the overflow setting left out stay unset rather than zero, so each
    // tests false here.
    EXPECT_FALSE(window.min_width || window.min_height || window.max_width || window.max_height);
    EXPECT_FALSE(window.x || window.y || window.prevent_overflow_setting);
    EXPECT_FALSE(window.center);
    EXPECT_TRUE(window.drag_drop_enabled);
    const bool on[] = {window.resizable, window.maximizable, window.minimizable, window.closable, window.focus,
                       window.focusable,  window.visible,     window.decorations, window.shadow,
                       window.allow_link_preview, window.general_autofill_enabled};
    for (bool flag : on) EXPECT_TRUE(flag);
    const bool off[] = {window.fullscreen,        window.maximized,         window.transparent,
                        window.always_on_top,     window.always_on_bottom,  window.visible_on_all_workspaces,
                        window.content_protected, window.skip_taskbar,      window.hidden_title,
                        window.accept_first_mouse, window.zoom_hotkeys_enabled, window.incognito,
                        window.javascript_disabled, window.browser_extensions_enabled,
                        window.disable_input_accessory_view, window.use_https_scheme};
    for (bool flag : off) EXPECT_FALSE(flag);
    EXPECT_EQ(window.title_bar, title_bar_style::visible);
    EXPECT_EQ(window.scroll_bar, scroll_bar_style::default_style);
    EXPECT_FALSE(window.theme || window.user_agent || window.devtools || window.background_color ||
                 window.background_throttling_policy || window.data_store_identifier ||
                 window.traffic_light_position);
    EXPECT_TRUE(window.window_classname.empty() && window.parent.empty() && window.proxy_url.empty() &&
                window.data_directory.empty() && window.additional_browser_args.empty());
}

// from must occur in the document, every occurrence is replaced by to, and message must appear
// within the thrown error text.
struct malformed_case {
    const char* name;
    std::string from;
    std::string to;
    const char* message;
};

// Lets gtest print the case name instead of the struct's raw bytes when it reports a parameter.
void PrintTo(const malformed_case& defect, std::ostream* out) { *out << defect.name; }

class MalformedDocument : public ::testing::TestWithParam<malformed_case> {};

TEST_P(MalformedDocument, StopsWithAMessageNamingTheDefect) {
    auto text = app_document_text();
    const auto& defect = GetParam();
    // Without this guard, a from that no longer occurs would make replace_all a no-op, and the
    // test would fail only with "accepted", hiding the cause.
    ASSERT_NE(text.find(defect.from), std::string::npos) << defect.from;
    replace_all(text, defect.from, defect.to);
    // Only std::runtime_error is caught; any other exception type escapes and fails the test as an
    // unexpected exception.
    try {
        (void)parse_app_document(text);
        FAIL() << "the document was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(defect.message));
    }
}

// Messages carry a dotted path to the bad field, such as "windows[0].width", and quote the bad
// value where there is one.
INSTANTIATE_TEST_SUITE_P(
    Defects, MalformedDocument,
    ::testing::Values(
        malformed_case{"NotJson", "\"windows\": [", "\"windows\": [[", "does not parse"},
        malformed_case{"UrlDoesNotParse", "\"url\": \"https://service.test/\"", "\"url\": \"https://serv ice.test/\"",
                       "windows[0].url: \"https://serv ice.test/\" is not a valid URL"},
        malformed_case{"UrlWithoutHost", "\"url\": \"https://service.test/\"", "\"url\": \"https:relative\"",
                       "has no host"},
        malformed_case{"DevelopmentAddress", "\"pageAddress\": \"https://service.test/\"",
                       "\"pageAddress\": \"https://[bad/\"", "development.pageAddress"},
        malformed_case{"VersionTooShort", "\"0.1.5\"", "\"0.1\"", "product.version: invalid version \"0.1\""},
        malformed_case{"VersionLeadingZero", "\"0.1.5\"", "\"0.01.5\"", "invalid version"},
        malformed_case{"UnknownSetting", "\"center\": true", "\"centre\": true", "windows[0].centre: unknown setting"},
        malformed_case{"WrongType", "\"width\": 1400", "\"width\": \"wide\"", "windows[0].width: expected a number"},
        malformed_case{"FlagNotBoolean", "\"create\": false", "\"create\": \"no\"",
                       "windows[0].create: expected true or false"}),
    [](const auto& test_case) { return test_case.param.name; });

// The rows require exactly three numeric parts, no leading zero in a part or a numeric pre-release
// identifier, no empty part and no leading space.
TEST(SemanticVersion, ParsesOnlyWellFormedVersions) {
    struct row {
        const char* text;
        bool valid;
    };
    const row rows[] = {{"0.1.5", true},      {"1.2.3-alpha.1", true}, {"1.2.3+build.7", true},
                        {"10.20.30", true},   {"0.1", false},          {"0.1.5.6", false},
                        {"01.1.5", false},    {"1.2.3-01", false},     {"1.2.x", false},
                        {"", false},          {"1..3", false},         {" 1.2.3", false}};
    for (const auto& [text, valid] : rows) EXPECT_EQ(parse_semantic_version(text).ok(), valid) << text;
    const auto version = parse_semantic_version("1.2.3-rc.1+sha.5");
    ASSERT_TRUE(version.ok());
    // "-" starts the pre-release and "+" the build metadata; both are kept as text without their
    // marker.
    EXPECT_EQ(version.value(), (semantic_version{1, 2, 3, "rc.1", "sha.5"}));
}

TEST(AppContext, RejectsAnIconOfTheWrongSize) {
    // The buffer holds 4 bytes fewer than 32 * 32 * 4 = 4096, and build_app_context must reject
    // that size by throwing.
    const std::vector<std::uint8_t> pixels(32 * 32 * 4 - 4);
    const auto text = app_document_text();  // the documents only view it
    // documents views text rather than owning it, so text is kept as a named local that outlives
    // documents.
    const embedded_documents documents{text, "{}", pixels, {}};
    EXPECT_THROW((void)build_app_context(documents), std::runtime_error);
}

}  // namespace
}  // namespace brindlewick::shell
