// A property of the confinement of page names to the Downloads folder, over
// many random names: the answer is never outside the folder, and every name
// that stays inside is answered with the path it designates.
//
// The expectation comes from an oracle of its own that shares nothing with
// the code under test: it rewrites the joined path as text ("//" to "/",
// "/./" to "/", "/x/../" to "/") until nothing changes, and compares the
// result with the folder as a string prefix ending at a "/".
//
// The names are random; the seed is printed with every failure, and
// BRINDLEWICK_PROPERTY_SEED=<seed> repeats a run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "program.hpp"
#include "temporary_folder.hpp"

namespace brindlewick {
namespace {

using brindlewick::testing::home_override;

std::uint64_t property_seed() {
    if (const char* chosen = std::getenv("BRINDLEWICK_PROPERTY_SEED")) return std::strtoull(chosen, nullptr, 10);
    return (static_cast<std::uint64_t>(std::random_device{}()) << 32) | std::random_device{}();
}

bool replace_first(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// The oracle's reduction of an absolute path, by rewriting its text.
std::string rewrite_absolute(const std::string& path) {
    std::string text = path + "/";
    while (replace_first(text, "//", "/")) {
    }
    for (bool changed = true; changed;) {
        changed = replace_first(text, "/./", "/");
        if (changed) continue;
        if (text.starts_with("/../")) {
            text.replace(0, 4, "/");
            changed = true;
            continue;
        }
        // The first "/../" has a part before it that is not ".." itself: every
        // ".." to its left has already been rewritten away.
        const auto parent = text.find("/../");
        if (parent != std::string::npos) {
            const auto before = text.rfind('/', parent - 1);
            text.replace(before, parent + 4 - before, "/");
            changed = true;
        }
    }
    if (text.size() > 1) text.pop_back();
    return text;
}

bool oracle_says_inside(const std::string& reduced, const std::string& folder) {
    return reduced == folder || reduced.starts_with(folder + "/");
}

// Random names built from the parts that matter for confinement.
class name_source {
public:
    name_source(std::uint64_t seed, std::string folder) : m_random(seed), m_folder(std::move(folder)) {}

    std::string next() {
        std::string name;
        switch (below(5)) {
            case 0: name = "/"; break;                                          // absolute, anywhere
            case 1: name = m_folder + separator(); break;                        // absolute, through the folder
            case 2: name = other_case(m_folder) + separator(); break;            // the folder in another case
            default: break;                                                     // relative
        }
        const auto parts = below(9);
        for (std::size_t index = 0; index < parts; ++index) {
            if (index > 0) name += separator();
            name += part();
        }
        if (below(6) == 0) name += separator();
        return name;
    }

private:
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random); }

    std::string separator() {
        static const char* const separators[] = {"/", "/", "/", "//", "///"};
        return separators[below(std::size(separators))];
    }

    std::string part() {
        static const char* const fixed[] = {
            "..", "..", "..", "..", ".", "", "Downloads", "DOWNLOADS", "Downloads2", "...", ".. ", " ..",
            "report.pdf", "sub", "home", "Загрузки", "отчёт 2024.pdf", "日本語", "\xF0\x9F\x98\x80",  // Unicode
            "\xFF\xFE", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xC0\xAF"};                  // invalid UTF-8
        if (below(5) > 0) return fixed[below(std::size(fixed))];
        std::string bytes(1 + below(6), '\0');
        for (auto& byte : bytes) byte = static_cast<char>(1 + below(255));  // any byte but NUL, "/" included
        return bytes;
    }

    static std::string other_case(std::string text) {
        text.replace(text.size() - 9, 9, "downloads");
        return text;
    }

    std::mt19937_64 m_random;
    std::string m_folder;
};

TEST(DownloadsFileProperty, NoNameLeavesTheFolderAndEveryNameThatStaysInsideIsAnswered) {
    const auto seed = property_seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (BRINDLEWICK_PROPERTY_SEED repeats it)");
    const shell::app_handle app(std::make_shared<shell::app_state>());
    const char* const homes[] = {"/home/user", "/home/user/", "//srv//people/user", "/srv/a/../b/./c", "/", "//"};

    constexpr int names_per_home = 4000;
    for (const char* home : homes) {
        home_override override_home(home);
        const auto folder = rewrite_absolute(std::string(home) + "/Downloads");
        name_source names(seed ^ std::hash<std::string>{}(home), folder);
        int inside = 0;
        for (int count = 0; count < names_per_home; ++count) {
            const auto name = names.next();
            const auto expected = rewrite_absolute(name.starts_with('/') ? name : folder + "/" + name);
            const auto file = downloads_file(app, name);
            SCOPED_TRACE(::testing::PrintToString(name) + " under HOME " + home);
            if (oracle_says_inside(expected, folder)) {
                ++inside;
                ASSERT_TRUE(file) << file.error();
                ASSERT_EQ(file->native(), expected);
            } else {
                ASSERT_FALSE(file) << "answered " << ::testing::PrintToString(file->native());
                ASSERT_EQ(file.error(), "путь вне каталога «Загрузки»");
            }
        }
        // Both outcomes must be common, or the property says little.
        EXPECT_GT(inside, names_per_home / 5) << "HOME " << home;
        EXPECT_LT(inside, names_per_home * 4 / 5) << "HOME " << home;
    }
}

// The oracle itself, on the shapes that a mistake in it would get wrong.
TEST(DownloadsFileProperty, TheOracleReducesLikeAPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a//b/./c/", "/a/b/c"},    {"/a/b/../../..", "/"},   {"/../a", "/a"},       {"/a/../../b/c/..", "/b"},
        {"/a/.../b", "/a/.../b"},    {"/a/.. /b", "/a/.. /b"}, {"/a/b/c/../../d", "/a/d"}, {"//", "/"},
    };
    for (const auto& [path, reduced] : cases) EXPECT_EQ(rewrite_absolute(path), reduced) << path;
}

}  // namespace
}  // namespace brindlewick
