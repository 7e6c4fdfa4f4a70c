// External links: the opener's URL scope, its open-URL command and the
// new-window policy, with a recording opener in place of the desktop's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "brindlewick/shell/log.hpp"
#include "core/app_state.hpp"
#include "core/opener_commands.hpp"
#include "core/url_scope.hpp"
#include "program.hpp"

namespace brindlewick {
namespace {

using shell::url_scope;
using shell::url_scope_entry;

// The scope that the capability grants the service's page.
const url_scope service_scope{{{"mailto:*", {}}, {"tel:*", {}}, {"http://*", {}}, {"https://*", {}}}, {}};

TEST(UrlScope, AdmitsWebMailAndTelephoneAddressesOnly) {
    struct row {
        const char* url;
        std::optional<std::string> app;
        bool admitted;
    };
    const row rows[] = {
        {"https://kronvil.example/report?id=1#top", {}, true},
        {"http://example.org/a/b/c", {}, true},  // "*" runs across "/"
        {"mailto:someone@example.org", {}, true},
        {"tel:+74951234567", {}, true},
        {"HTTPS://kronvil.example/", {}, false},  // case-sensitive
        {"file:///etc/passwd", {}, false},
        {"ftp://example.org/file", {}, false},
        {"javascript:alert(1)", {}, false},
        {"brindle://localhost/", {}, false},
        {"https://kronvil.example/", std::string("firefox"), false},  // no entry names an application
        {" https://kronvil.example/", {}, false},                     // matched whole
    };
    // The url is streamed into the failure message so that a failing row can be told apart from
    // the others.
    for (const auto& [url, app, admitted] : rows)
        EXPECT_EQ(shell::url_scope_admits(service_scope, url, app), admitted) << url;
}

// The first list holds allowed entries and the second denied ones. One allowed entry has no
// application and one names "browser", while the single denied entry names none.
TEST(UrlScope, DeniedEntriesWinAndApplicationsMustMatch) {
    const url_scope scope{{{"https://*", {}}, {"https://*", std::string("browser")}},
                          {{"https://evil.example/*", {}}}};
    EXPECT_TRUE(shell::url_scope_admits(scope, "https://good.example/", {}));
    // The denied pattern matches and, like the request, names no application, so the denial wins
    // over the matching allowed entry.
    EXPECT_FALSE(shell::url_scope_admits(scope, "https://evil.example/x", {}));
    // The same address passes once "browser" is named: the denied entry has no application and so
    // does not match this request, while the allowed "browser" entry does.
    EXPECT_TRUE(shell::url_scope_admits(scope, "https://evil.example/x", std::string("browser")));
    // No allowed entry names "other", so the address alone is not enough once an unmatched
    // application is requested.
    EXPECT_FALSE(shell::url_scope_admits(scope, "https://good.example/", std::string("other")));
    // A default-constructed scope has no allowed entries and admits nothing.
    EXPECT_FALSE(shell::url_scope_admits(url_scope{}, "https://good.example/", {}));
}

// Records what it was asked to open and answers as told.
class recording_opener final : public shell::system_opener {
public:
    // When failure is set, every open_detached still records its target and then fails with that
    // exact text. This lets tests check both that an open was attempted and how its error is
    // reported.
    explicit recording_opener(std::optional<std::string> failure = {}) : m_failure(std::move(failure)) {}

    // The target is recorded before the failure check, so failed opens also show up in opened().
    // The lock guards the list because the command's answer, and so this call, may come from
    // another thread.
    shell::result<void> open_detached(std::string_view target) const override {
        std::lock_guard lock(m_mutex);
        m_opened.emplace_back(target);
        if (m_failure) return shell::fail(*m_failure);
        return {};
    }
    shell::result<void> reveal_in_file_manager(const std::filesystem::path&) const override { return {}; }
    const shell::opener_options& options() const override { return m_options; }

    // Returns a copy taken under the lock, so a caller can inspect it while other threads keep
    // recording.
    std::vector<std::string> opened() const {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    std::optional<std::string> m_failure;
    // options() hands out this fixed value, with link_click_script turned on.
    shell::opener_options m_options{.link_click_script = true};
    mutable std::mutex m_mutex;
    // Both members are mutable so that the const override open_detached can lock and record.
    mutable std::vector<std::string> m_opened;
};

// Builds an application handle whose shared state holds the given opener. Every other field of
// app_state keeps what default construction gives it.
shell::app_handle handle_with(std::shared_ptr<const shell::system_opener> opener) {
    auto state = std::make_shared<shell::app_state>();
    state->opener = std::move(opener);
    return shell::app_handle(std::move(state));
}

// One call's answer, which may come from another thread.
struct answer {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::pair<bool, nlohmann::json>> value;

    // Waits up to ten seconds for the responder to fill value. On timeout the EXPECT fails and the
    // pair (false, "no answer") is returned, so the test ends with a readable failure instead of
    // hanging.
    std::pair<bool, nlohmann::json> wait() {
        std::unique_lock lock(mutex);
        // The predicate form returns at once if the answer arrived before the wait began, and it
        // ignores spurious wakeups.
        EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return value.has_value(); }));
        return value.value_or(std::pair{false, nlohmann::json("no answer")});
    }
};

// Runs open_url_command once with the given payload under one of two fixed rules. The rules are
// identical except that the scoped one carries service_scope and the unscoped one a null scope.
// The function blocks until the responder has answered.
std::pair<bool, nlohmann::json> call_open_url(const std::shared_ptr<recording_opener>& opener,
                                              shell::call_payload payload, bool scoped = true) {
    // The answer is shared with the responder's lambda, so whichever copy of the responder is
    // invoked writes into the same object that wait() reads.
    auto received = std::make_shared<answer>();
    // The responder stores the pair under the mutex and then notifies, which the predicate in
    // wait() relies on.
    shell::call_responder responder([received](bool success, const nlohmann::json& value) {
        std::lock_guard lock(received->mutex);
        received->value = {success, value};
        received->arrived.notify_all();
    });
    // Both rules are static, so the pointer placed in the call stays valid after this function
    // returns.
    static const shell::command_rule rule{
        "plugin:opener|open_url", shell::command_rule::context::remote, {}, {"main"}, {},
        std::make_shared<const url_scope>(service_scope)};
    static const shell::command_rule unscoped_rule{
        "plugin:opener|open_url", shell::command_rule::context::remote, {}, {"main"}, {}, nullptr};
    shell::invoke_call call{std::string(shell::open_url_key), std::move(payload), responder,
                            {scoped ? &rule : &unscoped_rule}};
    // The command is built around this opener and invoked with a handle whose state holds the same
    // opener.
    shell::open_url_command(opener)(call, handle_with(opener));
    return received->wait();
}

// An address inside service_scope reaches the opener unchanged, exactly once, and the call
// succeeds with a JSON null.
TEST(OpenUrlCommand, OpensAddressesInsideTheScopeAndAnswersNull) {
    auto opener = std::make_shared<recording_opener>();
    const auto [success, value] = call_open_url(opener, nlohmann::json{{"url", "https://kronvil.example/a"}});
    EXPECT_TRUE(success);
    EXPECT_TRUE(value.is_null());
    EXPECT_THAT(opener->opened(), ::testing::ElementsAre("https://kronvil.example/a"));
}

// Each row must fail with its text. Scope refusals name the url and any "with" application. The
// unscoped rule refuses even a web address. A missing or mistyped url yields the argument error
// text. In every row the opener must never be called.
TEST(OpenUrlCommand, RefusesWithTheExactTexts) {
    struct row {
        nlohmann::json payload;
        bool scoped;
        const char* text;
    };
    const row rows[] = {
        {{{"url", "file:///etc/passwd"}}, true, "Not allowed to open url file:///etc/passwd"},
        {{{"url", "https://kronvil.example/"}, {"with", "firefox"}}, true,
         "Not allowed to open url https://kronvil.example/ with firefox"},
        {{{"url", "https://kronvil.example/"}}, false, "Not allowed to open url https://kronvil.example/"},
        {nlohmann::json::object(), true,
         "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required "
         "key url"},
        {{{"url", 5}}, true,
         "invalid args `url` for command `plugin:opener|open_url`: invalid type: integer `5`, expected a string"},
    };
    for (const auto& [payload, scoped, text] : rows) {
        // A fresh opener for each row keeps opened() limited to that row's call.
        auto opener = std::make_shared<recording_opener>();
        const auto [success, value] = call_open_url(opener, payload, scoped);
        EXPECT_FALSE(success) << payload.dump();
        EXPECT_EQ(value, text);
        EXPECT_TRUE(opener->opened().empty()) << payload.dump();
    }
}

// The opener records the mailto address and then fails, and the command passes the opener's error
// text back unchanged with success false.
TEST(OpenUrlCommand, AnswersTheOpenersErrorWhenTheHandlerCannotStart) {
    auto opener = std::make_shared<recording_opener>("No such file or directory (os error 2)");
    const auto [success, value] = call_open_url(opener, nlohmann::json{{"url", "mailto:a@example.org"}});
    EXPECT_FALSE(success);
    EXPECT_EQ(value, "No such file or directory (os error 2)");
}

class NewWindowPolicy : public ::testing::Test {
protected:
    // Removes any installed logger, so that a logger holding a reference to a test's local vector
    // does not outlive that test.
    void TearDown() override { shell::log::install(nullptr, shell::log::level::off); }
};

// Every address, whatever its scheme, goes to the opener in call order and the new window is
// denied each time. No scope check is involved here.
TEST_F(NewWindowPolicy, HandsEveryAddressToTheOpenerAndDenies) {
    auto opener = std::make_shared<recording_opener>();
    const auto app = handle_with(opener);
    for (const char* url : {"https://example.org/", "file:///tmp/a.txt", "custom-scheme:thing", "ftp://host/x"})
        EXPECT_EQ(new_window_policy(app, {url, {}}), shell::new_window_answer::deny) << url;
    EXPECT_THAT(opener->opened(), ::testing::ElementsAre("https://example.org/", "file:///tmp/a.txt",
                                                         "custom-scheme:thing", "ftp://host/x"));
}

TEST_F(NewWindowPolicy, LogsAFailureOnlyWhenALoggerListensAndStillDenies) {
    auto opener = std::make_shared<recording_opener>("No such file or directory (os error 2)");
    const auto app = handle_with(opener);
    std::vector<std::string> records;
    // This call runs before any logger is installed. It must still deny, and records stays empty
    // because the capturing lambda is not yet in place.
    EXPECT_EQ(new_window_policy(app, {"https://example.org/", {}}), shell::new_window_answer::deny);

    shell::log::install(
        [&](shell::log::level, std::string_view target, std::string_view message) {
            records.push_back(std::string(target) + ": " + std::string(message));
        },
        shell::log::level::error);
    EXPECT_EQ(new_window_policy(app, {"https://example.org/", {}}), shell::new_window_answer::deny);
    EXPECT_THAT(records, ::testing::ElementsAre("app_lib: не удалось открыть https://example.org/ во внешнем "
                                                "браузере: No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace brindlewick
