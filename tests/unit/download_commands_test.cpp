// The page's Downloads-folder commands: confinement of names to the folder,
// the existence test, and what reaches the system opener.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "core/app_state.hpp"
#include "program.hpp"
#include "temporary_folder.hpp"

namespace brindlewick {
namespace {

namespace fs = std::filesystem;
using brindlewick::testing::home_override;
using brindlewick::testing::temporary_folder;

// Records what the commands hand to the system.
class recording_opener final : public shell::system_opener {
public:
    // The target is recorded before the configured failure is checked, so a test can see that a
    // call reached the opener even when the call is made to fail.
    shell::result<void> open_detached(std::string_view target) const override {
        opened.emplace_back(target);
        if (failure) return shell::fail(*failure);
        return {};
    }
    // Like open_detached, the path is recorded first; when failure is set, the call then fails
    // with that text.
    shell::result<void> reveal_in_file_manager(const fs::path& file) const override {
        revealed.push_back(file);
        if (failure) return shell::fail(*failure);
        return {};
    }
    const shell::opener_options& options() const override { return m_options; }

    // Mutable because the overridden methods are const but must still record each call. The tests
    // read these lists to prove what did or did not reach the system.
    mutable std::vector<std::string> opened;
    mutable std::vector<fs::path> revealed;
    // When set, both methods fail with this text, which the tests expect the commands to pass on
    // unchanged.
    std::optional<std::string> failure;

private:
    shell::opener_options m_options;
};

class DownloadsCommands : public ::testing::Test {
protected:
    // Members are built in declaration order, and home is declared before m_home_override, so its
    // path exists when HOME is overridden. The opener is placed in the app state before the handle
    // is built, so every command in these tests reaches the recorder instead of the system.
    DownloadsCommands() : m_home_override(home.path().string()) {
        fs::create_directories(downloads);
        auto state = std::make_shared<shell::app_state>();
        state->opener = opener;
        m_app.emplace(state);
    }
    const shell::app_handle& app() const { return *m_app; }

    temporary_folder home;
    const fs::path downloads = home.path() / "Downloads";
    std::shared_ptr<recording_opener> opener = std::make_shared<recording_opener>();

private:
    home_override m_home_override;
    std::optional<shell::app_handle> m_app;
};

// The refusal text that every command must give for a name the confinement rejects.
constexpr const char* outside = "путь вне каталога «Загрузки»";

// download_dir is asked twice, once with the folder present and once after it is removed, and must
// give the same path both times.
TEST_F(DownloadsCommands, DownloadDirAnswersTheFolderWhetherOrNotItExists) {
    EXPECT_EQ(download_dir(app()).value(), downloads.string());
    // Removing the folder does not change the answer, so download_dir derives the path from the
    // home and does not look at the disk.
    fs::remove(downloads);
    EXPECT_EQ(download_dir(app()).value(), downloads.string());
    EXPECT_FALSE(fs::exists(downloads)) << "the folder is never created";
}

TEST_F(DownloadsCommands, DownloadDirTurnsInvalidBytesIntoReplacementCharacters) {
    // This override replaces HOME for the rest of the test. The lone byte 0xE4 is not valid UTF-8.
    home_override odd_home("/home/b\xE4r");
    // Only the invalid byte changes, into the replacement character's three bytes. "/home/b", "r"
    // and "/Downloads" pass through unchanged.
    EXPECT_EQ(download_dir(app()).value(), "/home/b\xEF\xBF\xBDr/Downloads");
}

struct confinement_case {
    std::string name;               // "@" stands for the Downloads folder's path
    std::optional<std::string> in;  // the answer, relative to the folder; none: refused
};

// Only the first "@" is replaced, so "/@//sub" becomes an absolute path with a doubled leading
// slash, which must still resolve inside the folder.
std::string expand(std::string text, const fs::path& downloads) {
    if (auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, downloads.string());
    return text;
}

TEST_F(DownloadsCommands, DownloadsFileConfinesNamesToTheFolderByTheirText) {
    std::string upper_case = downloads.string();
    // The last nine characters are "Downloads". Rewriting them in capitals names a different
    // folder, so the name must be refused.
    upper_case.replace(upper_case.size() - 9, 9, "DOWNLOADS");
    const confinement_case cases[] = {
        {"report.pdf", "report.pdf"},
        {"sub/report.pdf", "sub/report.pdf"},
        {"sub/../report.pdf", "report.pdf"},
        {"./sub//./x///y/", "sub/x/y"},
        {"../Downloads/report.pdf", "report.pdf"},  // climbs out and back in
        {"", ""},                                   // the folder itself
        {".", ""},
        {"@/report.pdf", "report.pdf"},             // absolute and inside
        {"/@//sub//report.pdf", "sub/report.pdf"},
        {"..", std::nullopt},
        {"../report.pdf", std::nullopt},
        {"sub/../../report.pdf", std::nullopt},
        {"../Downloads2/report.pdf", std::nullopt},  // shares the folder's text as a prefix
        {"../Downloads.pdf", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/..", std::nullopt},
        {"@/../report.pdf", std::nullopt},
        {upper_case + "/report.pdf", std::nullopt},  // case counts
    };
    for (const auto& c : cases) {
        const auto name = expand(c.name, downloads);
        auto file = downloads_file(app(), name);
        SCOPED_TRACE(name);
        if (c.in) {
            ASSERT_TRUE(file) << file.error();
            // An empty expected answer means the folder itself. It is compared as downloads,
            // because downloads / "" would add a trailing separator and differ.
            EXPECT_EQ(file.value(), c.in->empty() ? downloads : downloads / *c.in);
        } else {
            // ASSERT ends the test on an acceptance, because file.error() on the next line is
            // valid only on a failure.
            ASSERT_FALSE(file);
            EXPECT_EQ(file.error(), outside);
        }
    }
}

// The system reads a path only up to a NUL byte: "..\0" lies inside by its
// text but would reach the system as the folder's parent, and the opener
// would show the home folder.
TEST_F(DownloadsCommands, ANameHoldingANulByteIsRefusedBeforeTheSystemCouldCutItShort) {
    using namespace std::string_literals;
    // A real report.pdf exists, so "report.pdf\0" would name an existing file if the NUL cut it
    // short. The refusal must therefore come from the NUL itself.
    home.write("Downloads/report.pdf");
    // The s suffix keeps the NUL inside each std::string; a plain literal would end at it.
    for (const auto& name : {"..\0"s, "..\0/report.pdf"s, "sub/../..\0"s, "report.pdf\0"s, "\0"s}) {
        SCOPED_TRACE(::testing::PrintToString(name));
        auto file = downloads_file(app(), name);
        ASSERT_FALSE(file) << ::testing::PrintToString(file->native());
        EXPECT_EQ(file.error(), outside);
        // open_download and reveal_download must give the confinement text too, rather than
        // open_download's not-found text.
        EXPECT_EQ(open_download(app(), name).error(), outside);
        EXPECT_EQ(reveal_download(app(), name).error(), outside);
    }
    // No refused name may reach the opener.
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(opener->revealed.empty());
}

TEST_F(DownloadsCommands, OpenDownloadHandsAnExistingItemToTheOpener) {
    home.write("Downloads/sub/report.pdf", "pdf");
    ASSERT_TRUE(open_download(app(), "sub/report.pdf"));
    // An empty name stands for the folder itself, so the opener receives the folder's own path.
    ASSERT_TRUE(open_download(app(), ""));
    // The order of calls is kept. The folder is passed without a trailing separator.
    EXPECT_THAT(opener->opened, ::testing::ElementsAre((downloads / "sub/report.pdf").string(), downloads.string()));
}

TEST_F(DownloadsCommands, OpenDownloadAnswersTheChecksInOrderWithTheNameAsSent) {
    // outside.pdf really exists next to the folder, so refusing "../outside.pdf" proves that
    // confinement is checked before existence.
    home.write("outside.pdf", "not a download");
    // A dangling link inside the folder. The existence test follows the link, so it reports the
    // name as not found.
    fs::create_symlink(downloads / "gone.pdf", downloads / "dangling.pdf");
    // The not-found text quotes the name as sent: "sub/../missing.pdf" is not reduced in the
    // message.
    const std::pair<std::string, std::string> cases[] = {
        {"missing.pdf", "Файл не найден в «Загрузках»: missing.pdf"},
        {"sub/../missing.pdf", "Файл не найден в «Загрузках»: sub/../missing.pdf"},
        {"dangling.pdf", "Файл не найден в «Загрузках»: dangling.pdf"},
        {"../outside.pdf", outside},  // exists, but the confinement comes first
    };
    for (const auto& [name, text] : cases) {
        auto opened = open_download(app(), name);
        ASSERT_FALSE(opened) << name;
        EXPECT_EQ(opened.error(), text);
    }
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(DownloadsCommands, OpenDownloadPassesTheOpenersFailureOn) {
    home.write("Downloads/report.pdf");
    // The opener is reached, and its error text must come back verbatim.
    opener->failure = "No such file or directory (os error 2)";
    auto opened = open_download(app(), "report.pdf");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
}

// The confinement reads the path's text: a link inside the folder passes
// even when it points outside, and it is the link that is handed on.
TEST_F(DownloadsCommands, ALinkInsideTheFolderIsHandedOnAsTheLink) {
    const auto target = home.write("elsewhere/report.pdf", "pdf");
    // The link sits inside the folder but points to home/elsewhere, outside it.
    fs::create_symlink(target, downloads / "link.pdf");
    ASSERT_TRUE(open_download(app(), "link.pdf"));
    ASSERT_TRUE(reveal_download(app(), "link.pdf"));
    // The link's own path is what is recorded, not its target.
    EXPECT_THAT(opener->opened, ::testing::ElementsAre((downloads / "link.pdf").string()));
    EXPECT_THAT(opener->revealed, ::testing::ElementsAre(downloads / "link.pdf"));
}

TEST_F(DownloadsCommands, RevealDownloadLeavesTheExistenceTestToTheOpener) {
    // No existence test is made, so a missing file is revealed. The name is reduced first, so the
    // opener gets downloads/missing.pdf.
    ASSERT_TRUE(reveal_download(app(), "sub/../missing.pdf"));
    EXPECT_THAT(opener->revealed, ::testing::ElementsAre(downloads / "missing.pdf"));

    auto refused = reveal_download(app(), "../../etc");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), outside);

    opener->failure = "No such file or directory (os error 2)";
    auto failed = reveal_download(app(), "missing.pdf");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
    // Two calls reached the opener: the first one and the failing one. The refused "../../etc" did
    // not.
    EXPECT_EQ(opener->revealed.size(), 2u);
}

}  // namespace
}  // namespace brindlewick
