// Where downloads are saved: the proposal, its numbering, and the
// reservation that keeps downloads off existing files and off each other.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "brindlewick/shell/download_naming.hpp"
#include "temporary_folder.hpp"

namespace brindlewick::shell {
namespace {

namespace fs = std::filesystem;
using brindlewick::testing::temporary_folder;

struct numbering_case {
    std::vector<std::string> taken;  // a trailing "/" makes a folder
    std::string suggested;
    std::string expected;
};

TEST(DownloadProposal, NumbersTheSuggestedNameWhileAnythingHasIt) {
    // Numbering takes the lowest free number, not one past the highest: "report (2)" alone yields
    // "(1)". The number goes before the first dot, so ".tar.gz" stays whole and ".profile" gets "
    // (1)" at its start. A folder also takes a name.
    const numbering_case cases[] = {
        {{}, "report.pdf", "report.pdf"},
        {{"report.pdf"}, "report.pdf", "report (1).pdf"},
        {{"report.pdf", "report (1).pdf"}, "report.pdf", "report (2).pdf"},
        {{"report.pdf", "report (2).pdf"}, "report.pdf", "report (1).pdf"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive (1).tar.gz"},
        {{"README"}, "README", "README (1)"},
        {{".profile"}, ".profile", " (1).profile"},
        {{"report.pdf/"}, "report.pdf", "report (1).pdf"},
        {{"отчёт.pdf"}, "отчёт.pdf", "отчёт (1).pdf"},
    };
    for (const auto& c : cases) {
        temporary_folder downloads;
        // A name ending in "/" is created as a folder; any other name as a file holding "old".
        for (const auto& name : c.taken) {
            if (name.ends_with('/'))
                fs::create_directories(downloads.path() / name);
            else
                downloads.write(name, "old");
        }
        EXPECT_EQ(propose_download_path(downloads.path(), c.suggested), downloads.path() / c.expected)
            << c.suggested << " with " << ::testing::PrintToString(c.taken);
    }
}

TEST(DownloadProposal, AnAbsoluteSuggestedNameReplacesTheBase) {
    temporary_folder downloads;
    temporary_folder elsewhere;
    elsewhere.write("report.pdf");
    // An absolute suggestion replaces the base when joined, so both the numbering and the result
    // belong to the other folder.
    EXPECT_EQ(propose_download_path(downloads.path(), elsewhere.path() / "report.pdf"),
              elsewhere.path() / "report (1).pdf");
}

// The existence test follows links: a link to a file takes the name, a
// dangling one does not. The reservation must still never write through a
// dangling link, so it moves on to the next name.
TEST(DownloadProposal, FollowsLinksWhileTheReservationNeverWritesThroughOne) {
    temporary_folder downloads;
    const auto target = downloads.write("elsewhere/target.pdf");
    fs::create_symlink(target, downloads.path() / "linked.pdf");
    fs::create_symlink(downloads.path() / "elsewhere/missing.pdf", downloads.path() / "dangling.pdf");

    EXPECT_EQ(propose_download_path(downloads.path(), "linked.pdf"), downloads.path() / "linked (1).pdf");
    // A dangling link does not count as taken, so the proposal keeps the name.
    EXPECT_EQ(propose_download_path(downloads.path(), "dangling.pdf"), downloads.path() / "dangling.pdf");

    auto reserved = reserve_download_path(downloads.path() / "dangling.pdf");
    ASSERT_TRUE(reserved) << reserved.error();
    // The reservation still will not create through the dangling link, and moves on to "(1)".
    EXPECT_EQ(reserved.value().path, downloads.path() / "dangling (1).pdf");
    // The link's target is never created.
    EXPECT_FALSE(fs::exists(downloads.path() / "elsewhere/missing.pdf"));
}

TEST(DownloadReservation, CreatesAnEmptyFileAndNumbersPastExistingOnesWithoutTouchingThem) {
    temporary_folder downloads;
    const auto existing = downloads.write("report.pdf", "the user's report");

    auto first = reserve_download_path(existing);
    // The first reservation's empty file takes "report (1).pdf", so the second numbers past it.
    auto second = reserve_download_path(existing);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(first.value().path, downloads.path() / "report (1).pdf");
    EXPECT_EQ(second.value().path, downloads.path() / "report (2).pdf");
    EXPECT_EQ(fs::file_size(first.value().path), 0u);
    EXPECT_EQ(brindlewick::testing::read_file(existing), "the user's report");
}

TEST(DownloadReservation, DownloadsOfOneNameAtTheSameMomentEndOnDifferentNames) {
    temporary_folder downloads;
    constexpr int downloads_at_once = 8;
    std::vector<fs::path> reserved(downloads_at_once);
    std::vector<std::thread> threads;
    for (int index = 0; index < downloads_at_once; ++index)
        threads.emplace_back([&, index] {
            if (auto taken = reserve_download_path(downloads.path() / "report.pdf")) reserved[index] = taken.value().path;
        });
    for (auto& thread : threads) thread.join();

    const std::set<fs::path> distinct(reserved.begin(), reserved.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(downloads_at_once));
    EXPECT_EQ(distinct.count(fs::path{}), 0u);
    EXPECT_TRUE(distinct.count(downloads.path() / "report.pdf"));
    // Eight distinct names from the lowest free numbers run from report.pdf to report (7).pdf.
    // Both ends are checked.
    EXPECT_TRUE(distinct.count(downloads.path() / "report (7).pdf"));
}

TEST(DownloadReservation, FailsWithTheSystemsTextOrForAPathThatCannotHoldADownload) {
    temporary_folder home;
    // A missing parent folder fails with the system's own text and is not created.
    auto missing_folder = reserve_download_path(home.path() / "Downloads" / "report.pdf");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(home.path() / "Downloads"));

    // A relative path, the root, and a path ending in ".." are each refused.
    for (const fs::path& path : {fs::path("report.pdf"), fs::path("/"), home.path() / ".."}) {
        auto reserved = reserve_download_path(path);
        EXPECT_FALSE(reserved) << path;
    }
}

}  // namespace
}  // namespace brindlewick::shell
