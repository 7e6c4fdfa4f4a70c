// The address that the file manager is asked to show.

#include <gtest/gtest.h>

#include "core/file_url.hpp"
#include "temporary_folder.hpp"

namespace brindlewick::shell {
namespace {

namespace fs = std::filesystem;
using brindlewick::testing::temporary_folder;

TEST(CanonicalFileUrl, ResolvesLinksAndDotsAndEscapesThePath) {
    temporary_folder folder;
    const auto target = folder.write("elsewhere/отчёт #1 100%.pdf");
    fs::create_directories(folder.path() / "Downloads");
    fs::create_symlink(target, folder.path() / "Downloads/link.pdf");

    auto url = canonical_file_url(folder.path() / "Downloads/./../Downloads/link.pdf");
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(url.value(), "file://" + folder.path().string() +
                               "/elsewhere/%D0%BE%D1%82%D1%87%D1%91%D1%82%20%231%20100%25.pdf");
}

// Both a missing file and a dangling link must fail with the system's error text rather than
// produce a URL.
TEST(CanonicalFileUrl, FailsWithTheSystemsTextWhenTheItemIsMissing) {
    temporary_folder folder;
    fs::create_symlink(folder.path() / "gone", folder.path() / "dangling");
    for (const auto& item : {folder.path() / "missing.pdf", folder.path() / "dangling"}) {
        auto url = canonical_file_url(item);
        ASSERT_FALSE(url) << item;
        EXPECT_EQ(url.error(), "No such file or directory (os error 2)");
    }
}

}  // namespace
}  // namespace brindlewick::shell
