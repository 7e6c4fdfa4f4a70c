// Starting the desktop's default-handler tool detached from this process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "core/detached_process.hpp"
#include "temporary_folder.hpp"

namespace brindlewick::shell {
namespace {

namespace fs = std::filesystem;
using brindlewick::testing::read_file;
using brindlewick::testing::temporary_folder;

// A tool that records how it was started. It waits for the "go" file that the
// test writes only after launch_detached has returned, so a launcher that
// waited for the tool would leave it recording "no go".
constexpr const char* recorder_script = R"(#!/bin/sh
here=$(dirname "$0")
streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)
tries=0
while [ ! -e "$here/go" ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
[ -e "$here/go" ] && go=go || go="no go"
{
  echo "$go"
  echo "$#"
  printf '%s\n' "$1"
  echo "$streams"
  cut -d' ' -f6 /proc/$$/stat
  echo $$
  cut -d' ' -f4 /proc/$$/stat
} > "$here/record.tmp"
mv "$here/record.tmp" "$here/record"
)";

// Writes the script as "tool" and sets its permission bits to exactly mode, so passing a mode
// without execute makes start-up fail.
fs::path install_tool(const temporary_folder& folder, const char* script, fs::perms mode) {
    auto tool = folder.write("tool", script);
    fs::permissions(tool, mode);
    return tool;
}

// Polls every 20 ms and returns an empty string once the deadline passes. The recorder writes
// record.tmp and renames it, so once record exists its content is complete.
std::string wait_for_file(const fs::path& file, std::chrono::seconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > until) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return read_file(file);
}

TEST(LaunchDetached, StartsTheToolWithTheTargetAloneInANewSessionOnTheNullDevice) {
    temporary_folder folder;
    const auto tool = install_tool(folder, recorder_script, fs::perms::owner_all);
    // Spaces, parentheses, "$HOME", ";" and "*" would all be changed or split if a shell read the
    // target.
    const std::string target = "/home/u/Downloads/отчёт (1) $HOME;*.pdf";

    auto started = launch_detached(tool, target);
    ASSERT_TRUE(started) << started.error();
    // Written only after launch_detached has returned, so "go" appears in the record only if the
    // launcher did not wait for the tool.
    folder.write("go");

    const auto record = wait_for_file(folder.path() / "record", std::chrono::seconds(15));
    ASSERT_FALSE(record.empty()) << "the tool never recorded its start";
    std::istringstream lines(record);
    std::string go, count, argument, stdin_target, stdout_target, stderr_target, session, pid, parent;
    std::getline(lines, go);
    std::getline(lines, count);
    std::getline(lines, argument);
    // The remaining six words are the three stream targets, the session id (field 6 of the stat
    // file), the tool's pid and its parent pid (field 4).
    lines >> stdin_target >> stdout_target >> stderr_target >> session >> pid >> parent;

    EXPECT_EQ(go, "go") << "launch_detached waited for the tool";
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, target);  // no shell: the text arrives as it is
    EXPECT_EQ(stdin_target, "/dev/null");
    EXPECT_EQ(stdout_target, "/dev/null");
    EXPECT_EQ(stderr_target, "/dev/null");
    EXPECT_EQ(session, pid) << "the tool leads a session of its own";
    EXPECT_NE(std::stoi(session), static_cast<int>(::getsid(0)));
    EXPECT_NE(std::stoi(parent), static_cast<int>(::getpid())) << "the tool is not our child";
}

TEST(LaunchDetached, RefusesATargetThatTheToolWouldReadAsAnOption) {
    temporary_folder folder;
    // The tool writes $1 to "ran" only when it actually runs, so the last check below proves that
    // a permitted target starts it.
    const auto tool = install_tool(folder, "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$1\" > \"$d/ran.tmp\" && mv \"$d/ran.tmp\" \"$d/ran\"\n", fs::perms::owner_all);
    for (const char* target : {"-x", "--help", "--version"}) {
        auto started = launch_detached(tool, target);
        ASSERT_FALSE(started) << target;
        EXPECT_EQ(started.error(), std::string("refusing to open \"") + target +
                                       "\": a target that begins with \"-\" would be read as an option");
    }
    // The tool would see "/home/u/Downloads/.." and open the home folder.
    const std::string cut_short("/home/u/Downloads/..\0/report.pdf", 32);
    auto refused = launch_detached(tool, cut_short);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "refusing to open \"/home/u/Downloads/..\": a NUL byte would cut the target short");
    // A dash anywhere else is an ordinary character.
    ASSERT_TRUE(launch_detached(tool, "/tmp/a-b"));
    EXPECT_EQ(wait_for_file(folder.path() / "ran", std::chrono::seconds(15)), "/tmp/a-b\n");
}

TEST(LaunchDetached, ReportsTheSystemsErrorWhenTheToolCannotStart) {
    temporary_folder folder;
    const auto not_executable = install_tool(folder, "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
    // Errors are the system's text followed by "(os error N)". A directory given as the tool fails
    // with the same permission error as a file without execute permission.
    const std::pair<fs::path, std::string> cases[] = {
        {folder.path() / "missing-tool", "No such file or directory (os error 2)"},
        {not_executable, "Permission denied (os error 13)"},
        {folder.path(), "Permission denied (os error 13)"},
    };
    for (const auto& [tool, text] : cases) {
        // The failure must come back from launch_detached itself rather than only inside the
        // detached process.
        auto started = launch_detached(tool, "/tmp/report.pdf");
        ASSERT_FALSE(started) << tool;
        EXPECT_EQ(started.error(), text) << tool;
    }
}

}  // namespace
}  // namespace brindlewick::shell
