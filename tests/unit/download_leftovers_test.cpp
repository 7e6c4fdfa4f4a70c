// What a download that never completed leaves behind: only the files noted
// as the download's own go, and only while they are still those files.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/download_leftovers.hpp"
#include "temporary_folder.hpp"

namespace brindlewick::shell {
namespace {

namespace fs = std::filesystem;
using brindlewick::testing::read_file;
using brindlewick::testing::temporary_folder;

// Puts a new file with `content` at `path` in place of the one there, as a
// writer that starts or finishes a download does.
void replace_file(const fs::path& path, const std::string& content) {
    // The bytes go to a sibling name that is then renamed over path. The name ends at a different
    // file even when the bytes are identical, which the "another empty file" case relies on.
    const auto fresh = path.string() + ".new";
    // The temporary stream is flushed and closed at the end of the statement, before the rename.
    std::ofstream(fresh, std::ios::binary) << content;
    fs::rename(fresh, path);
}

// A failed note is reported, and the case then continues with a default noted_file so its checks
// still run.
noted_file noted(const fs::path& path) {
    auto file = note_file(path);
    EXPECT_TRUE(file) << path;
    return file.value_or(noted_file{});
}

TEST(DownloadLeftovers, OnlyTheDownloadsOwnFilesGoAndNeverBytesUnderTheFinalName) {
    // Each case gives how the reserved file is changed, which removal is tried, whether that
    // removal must report success, and what the name then holds.
    struct leftover_case {
        const char* what;
        // Given the reserved file, does what happened to it and answers the noted file.
        std::function<noted_file(const noted_file& reserved)> happened;
        bool (*remove)(const noted_file&);
        bool removed;
        const char* left;  // the bytes then at the name, when something is left
    };
    const leftover_case cases[] = {
        {"the reserved file, still empty", [](const noted_file& reserved) { return reserved; },
         remove_if_unwritten, true, nullptr},
        {"the writer's own empty file in its place, noted",
         [](const noted_file& reserved) {
             // The writer's empty file replaces the reserved one and is noted afresh, so the note
             // matches what is there and the file goes.
             replace_file(reserved.path, "");
             return noted(reserved.path);
         },
         remove_if_unwritten, true, nullptr},
        {"another empty file in its place",
         [](const noted_file& reserved) {
             // The same replacement, but the old note is kept. An empty file that is not the noted
             // one must stay.
             replace_file(reserved.path, "");
             return reserved;
         },
         remove_if_unwritten, false, ""},
        {"the reserved file written to", [](const noted_file& reserved) {
             // Written in place: the same file, but no longer empty, so remove_if_unwritten keeps
             // it.
             std::ofstream(reserved.path) << "partial";
             return reserved;
         },
         remove_if_unwritten, false, "partial"},
        {"the finished download in its place",
         [](const noted_file& reserved) {
             // The note is taken while the writer's file is still empty. The finished download
             // then replaces that file, so the note no longer matches and the finished bytes stay.
             replace_file(reserved.path, "");
             auto writers = noted(reserved.path);
             replace_file(reserved.path, "finished");
             return writers;
         },
         remove_if_unwritten, false, "finished"},
        {"a link to the user's file in its place",
         [](const noted_file& reserved) {
             // A link to the user's report now holds the reserved name. The removal must not act
             // through it, and read_file follows it to the user's bytes.
             fs::remove(reserved.path);
             fs::create_symlink(reserved.path.parent_path() / "report.pdf", reserved.path);
             return reserved;
         },
         remove_if_unwritten, false, "the user's report"},
        {"nothing there any more", [](const noted_file& reserved) {
             // Nothing is there, so the removal answers false and nothing is left.
             fs::remove(reserved.path);
             return reserved;
         },
         remove_if_unwritten, false, nullptr},
        {"the writer's partial file, noted",
         [](const noted_file& reserved) {
             // The ".part" file is noted after its bytes are written, so remove_if_unchanged
             // removes it even though it is not empty.
             std::ofstream(reserved.path.string() + ".part") << "half of it";
             return noted(reserved.path.string() + ".part");
         },
         remove_if_unchanged, true, nullptr},
        {"another partial file in its place",
         [](const noted_file& reserved) {
             std::ofstream(reserved.path.string() + ".part") << "half of it";
             auto partial = noted(reserved.path.string() + ".part");
             // The partial file is replaced after it was noted, so it no longer counts as
             // unchanged and stays.
             replace_file(partial.path, "another download's half");
             return partial;
         },
         remove_if_unchanged, false, "another download's half"},
    };
    for (const auto& c : cases) {
        temporary_folder downloads;
        const auto users = downloads.write("report.pdf", "the user's report");
        // The reservation starts from the user's file name, so the reserved file never lands on
        // the user's report.
        auto reserved = reserve_download_path(users);
        ASSERT_TRUE(reserved) << reserved.error();
        const auto file = c.happened(reserved.value());

        EXPECT_EQ(c.remove(file), c.removed) << c.what;
        if (c.left)
            EXPECT_EQ(read_file(file.path), c.left) << c.what;
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(file.path))) << c.what;
        // In every case, the user's report keeps its bytes.
        EXPECT_EQ(read_file(users), "the user's report") << c.what;
    }
}

}  // namespace
}  // namespace brindlewick::shell
