// The program's download policy: every download lands directly in the
// Downloads folder, and never on a name that is taken.

#include <gtest/gtest.h>

#include "core/app_state.hpp"
#include "program.hpp"
#include "temporary_folder.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;
using brindlewick::testing::home_override;
using brindlewick::testing::temporary_folder;

class DownloadPolicy : public ::testing::Test {
protected:
    // The folder is created so that numbering can see files placed in it.
    DownloadPolicy() : m_home_override(home.path().string()) {
        fs::create_directories(downloads);
    }

    // Asks the policy about a download proposed at `proposal`; returns where it goes.
    fs::path decide(const fs::path& proposal) {
        shell::download_event event;
        event.url = "https://service.test/report";
        event.destination = proposal;
        // Each decision gets a fresh app state, so only files on disk carry over between calls.
        const shell::webview_ref webview{"main", shell::app_handle(std::make_shared<shell::app_state>())};
        // The policy always allows; its answer is the destination it may rewrite.
        EXPECT_TRUE(download_policy(webview, event));
        return event.destination;
    }

    temporary_folder home;
    const fs::path downloads = home.path() / "Downloads";

private:
    home_override m_home_override;
};

TEST_F(DownloadPolicy, PinsTheProposalToTheFolderUnderANameThatIsNotTaken) {
    home.write("Downloads/report.pdf", "the user's report");
    home.write("elsewhere/report.pdf");
    const std::pair<fs::path, fs::path> cases[] = {
        {downloads / "report (1).pdf", downloads / "report (1).pdf"},   // the usual proposal stays
        {downloads / "sub" / "notes.txt", downloads / "notes.txt"},
        {home.path() / "elsewhere/report.pdf", downloads / "report (1).pdf"},
        {home.path() / "elsewhere/report.pdf/.", downloads / "report (1).pdf"},
        {downloads / "report.pdf", downloads / "report (1).pdf"},
    };
    for (const auto& [proposal, destination] : cases) EXPECT_EQ(decide(proposal), destination) << proposal;
    // The user's file is never overwritten.
    EXPECT_EQ(brindlewick::testing::read_file(downloads / "report.pdf"), "the user's report");
}

TEST_F(DownloadPolicy, LeavesAProposalWithoutAFileNameAlone) {
    // A proposal with no file name (the root, a path ending in "..", or an empty path) is returned
    // untouched.
    for (const fs::path& proposal : {fs::path("/"), home.path() / "elsewhere/..", fs::path()})
        EXPECT_EQ(decide(proposal), proposal) << proposal;
}

TEST_F(DownloadPolicy, AllowsAndIgnoresTheEndOfADownload) {
    for (bool success : {true, false}) {
        shell::download_event event;
        // A finished event is allowed whether or not it succeeded. The destination stays empty and
        // path stays unset.
        event.type = shell::download_event::kind::finished;
        event.url = "https://service.test/report";
        event.success = success;
        const shell::webview_ref webview{"main", shell::app_handle(std::make_shared<shell::app_state>())};
        EXPECT_TRUE(download_policy(webview, event));
        EXPECT_TRUE(event.destination.empty());
        EXPECT_FALSE(event.path);
    }
}

}  // namespace
}  // namespace brindlewick
