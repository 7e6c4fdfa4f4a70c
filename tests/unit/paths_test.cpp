// Path operations on text: the file-name component, the reduction of
// relative paths, and paths turned into text for pages and programs.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "brindlewick/shell/paths.hpp"

namespace brindlewick::shell {
namespace {

struct file_name_case {
    std::string path;
    std::optional<std::string> name;
};

TEST(FileNameComponent, IgnoresTrailingSeparatorsAndDotAndHasNoneForRootParentOrEmpty) {
    const file_name_case cases[] = {
        {"/home/u/Downloads/report.pdf", "report.pdf"},
        {"report.pdf", "report.pdf"},
        {"/srv/files/", "files"},
        {"/srv/files///", "files"},
        {"/srv/files/.", "files"},
        {"/srv/files/./", "files"},
        {"/srv/files/./.", "files"},
        {"/srv/files/..", std::nullopt},
        {"/srv/files/../", std::nullopt},
        {"..", std::nullopt},
        {"/", std::nullopt},
        {"//", std::nullopt},
        {"/.", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto name = file_name_component(c.path);
        SCOPED_TRACE(c.path);
        ASSERT_EQ(name.has_value(), c.name.has_value());
        if (name) {
            EXPECT_EQ(name->native(), *c.name);
        }
    }
}

// Absolute paths are covered through the Downloads-folder confinement; a
// relative path must never lose a ".." that it cannot resolve, or a path
// above the start would pass for one below it.
TEST(LexicalReduction, KeepsUnresolvableParentsOfRelativePaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/../../b", "../b"},
        {"../../a/./b//", "../../a/b"},
        {"a/b/..", "a"},
        {"a/..", ""},
        {"/../..//a", "/a"},
        {"/", "/"},
    };
    for (const auto& [from, reduced] : cases) EXPECT_EQ(lexically_reduce(from).native(), reduced) << from;
}

// A run of separators counts as one at the root too, however the path was
// made: appending to "//" keeps the doubled root.
TEST(LexicalReduction, TheRootIsOneSeparator) {
    EXPECT_EQ(lexically_reduce(std::filesystem::path("//") / "Downloads").native(), "/Downloads");
    EXPECT_EQ(lexically_reduce(std::filesystem::path("///") / "a/../b").native(), "/b");
    const auto folder = lexically_reduce(std::filesystem::path("//") / "Downloads");
    EXPECT_TRUE(lies_within(lexically_reduce("/Downloads/x"), folder));
}

TEST(PathText, ReplacesEachMaximalInvalidSubpartWithOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"/home/u/Downloads/report (1).pdf", "/home/u/Downloads/report (1).pdf"},
        {"/home/u/Загрузки/отчёт.pdf", "/home/u/Загрузки/отчёт.pdf"},
        {"\xF0\x9F\x93\x84.txt", "\xF0\x9F\x93\x84.txt"},   // four-byte sequence kept
        {"a\x80" "b", "a" + r + "b"},                          // lone continuation byte
        {"a\xD0", "a" + r},                                    // truncated at the end
        {"\xE2\x82x", r + "x"},                                // truncated three-byte sequence: one replacement
        {"\xC0\xAF", r + r},                                   // overlong form: both bytes invalid
        {"\xED\xA0\x80", r + r + r},                           // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},                   // beyond U+10FFFF
        {"\xFF\xFE", r + r},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(path_text(bytes), text);
}

}  // namespace
}  // namespace brindlewick::shell
