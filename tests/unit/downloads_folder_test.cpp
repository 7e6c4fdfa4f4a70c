// Finding the user's Downloads folder, and what happens when there is no home.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>

#include "brindlewick/shell/download_naming.hpp"
#include "brindlewick/shell/downloads_folder.hpp"
#include "core/app_state.hpp"
#include "program.hpp"
#include "temporary_folder.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;
using brindlewick::testing::home_override;

// Gives an empty string when the user has no database entry or the entry has no home directory.
// The test below treats that case as unusable.
std::string user_database_home() {
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

TEST(LocateDownloadsFolder, UsesHomeWhenSetAndTheUserDatabaseWhenHomeIsEmptyOrUnset) {
    ASSERT_FALSE(user_database_home().empty()) << "this test needs a user-database entry with a home";
    // A non-empty HOME is used as it stands, even when relative or missing. An empty or unset HOME
    // falls back to the database home.
    const std::pair<std::optional<std::string>, fs::path> cases[] = {
        {"/nonexistent/home", "/nonexistent/home/Downloads"},
        {"relative/home", "relative/home/Downloads"},
        {"", fs::path(user_database_home()) / "Downloads"},
        {std::nullopt, fs::path(user_database_home()) / "Downloads"},
    };
    for (const auto& [home, expected] : cases) {
        // std::nullopt unsets HOME for this iteration.
        home_override environment(home);
        auto folder = shell::locate_downloads_folder();
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(folder.value(), expected);
    }
    EXPECT_FALSE(fs::exists("/nonexistent/home")) << "the folder is never created";
}

// A real user id without a user-database entry, in a child process: no HOME
// and no database home. Needs the right to change the user id.
constexpr uid_t user_without_entry = 3999999;

// std::_Exit ends the child at once, without the framework's teardown. Exit code 1 fails the
// EXPECT_EXIT below, and the message goes to stderr.
void expect_answer(bool correct, const char* what) {
    if (!correct) {
        std::fprintf(stderr, "wrong answer: %s\n", what);
        std::_Exit(1);
    }
}

// Runs in the death-test child. The user id is changed first, so that no database home can be
// found. A failed change exits with code 2.
void check_without_home() {
    if (::setuid(user_without_entry) != 0) std::_Exit(2);
    ::unsetenv("HOME");
    auto state = std::make_shared<shell::app_state>();
    const shell::app_handle app(state);

    expect_answer(!shell::locate_downloads_folder(), "the lookup fails");
    auto dir = download_dir(app);
    // All three commands must answer "unknown path" when no folder can be located.
    expect_answer(!dir && dir.error() == "unknown path", "download_dir");
    auto opened = open_download(app, "report.pdf");
    expect_answer(!opened && opened.error() == "unknown path", "open_download");
    auto revealed = reveal_download(app, "report.pdf");
    expect_answer(!revealed && revealed.error() == "unknown path", "reveal_download");

    // Downloads are then proposed in the working folder, and the policy
    // leaves them there.
    expect_answer(shell::download_base_folder() == fs::current_path(), "the base folder is the working folder");
    shell::download_event event;
    event.destination = fs::current_path() / "report.pdf";
    const auto proposed = event.destination;
    expect_answer(download_policy(shell::webview_ref{"main", app}, event), "the policy allows");
    // With no Downloads folder, the policy does not move a proposal that lies in the working
    // folder.
    expect_answer(event.destination == proposed, "the policy leaves the proposal");
    // Reaching this line is the only way to exit with code 0.
    std::_Exit(0);
}

TEST(LocateDownloadsFolder, WithoutAnyHomeAllThreeCommandsAnswerUnknownPath) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing the user id needs root";
    if (::getpwuid(user_without_entry)) GTEST_SKIP() << "the chosen user id has a database entry";
    // The threadsafe style runs the child as a fresh run of the test binary, so the changed user
    // id stays in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr output; only the exit code decides the result.
    EXPECT_EXIT(check_without_home(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brindlewick
