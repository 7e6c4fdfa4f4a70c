// The build-time generator of the local content table, and the stub page it
// embeds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "content_generator.hpp"
#include "core/brotli_decode.hpp"
#include "local_content_fixture.hpp"

namespace brindlewick::tools {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Splits on '\n' and keeps empty lines. The text after the last newline is always pushed, so "a\n"
// gives {"a", ""} and n newlines give n + 1 lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Computed here without the generator: the text between the page's only
// "<script>" and "</script>", hashed and encoded in one go.
std::string independent_hash_source(const std::string& page) {
    // Adding 8 skips the "<script>" tag itself; the page is taken to hold a single tag pair.
    auto start = page.find("<script>") + 8;
    auto script = page.substr(start, page.find("</script>") - start);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
    // A 32-byte digest encodes to 44 base64 characters (11 groups of 3 bytes, 4 characters each)
    // plus the NUL that EVP_EncodeBlock writes, hence 45.
    unsigned char base64[45];
    EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
    // The result has the policy hash-source form 'sha256-<base64>', quotes included.
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

TEST(StubPage, IsTheForwardingPageForTheService) {
    const auto page = test::stub_page_as_built();
    const auto lines = lines_of(page);
    // 19 lines and no final newline, so the last split piece is the closing "</body></html>".
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_NE(page.back(), '\n');
    EXPECT_EQ(lines[0], "<!DOCTYPE html><html lang=\"ru\"><head>");
    EXPECT_EQ(lines[2], "    <title>Кронвиль</title>");
    // The nonce placeholder is still literal text in the built page.
    EXPECT_EQ(lines[3], "    <style nonce=\"__brindlewick_style_nonce__\">");
    EXPECT_EQ(lines[4], "      html, body { height: 100%; margin: 0; background: #465fff; }");
    EXPECT_EQ(lines[8], "    <!--");
    EXPECT_EQ(lines[12], "    -->");
    EXPECT_EQ(lines[13], "    <script>");
    // The service origin the build used is filled in without a trailing slash.
    EXPECT_EQ(lines[14], "      location.replace(\"https://service.test\");");
    EXPECT_EQ(lines[15], "    </script>");
    EXPECT_EQ(lines[16], "  ");
    EXPECT_EQ(lines[17], "");
    EXPECT_EQ(lines[18], "</body></html>");
}

TEST(GeneratedContent, HoldsTheStubPageAndTheHashOfItsScript) {
    const auto content = embedded::local_content();
    ASSERT_EQ(content.table.size(), 1u);
    EXPECT_EQ(content.table[0].key, "/index.html");
    // The only entry is stored compressed; decompressing it must give back the exact built page.
    EXPECT_EQ(shell::brotli_decompress(content.table[0].compressed), test::stub_page_as_built());

    EXPECT_THAT(content.global_additions, IsEmpty());
    ASSERT_EQ(content.page_additions.size(), 1u);
    const auto& additions = content.page_additions.at("/index.html");
    ASSERT_EQ(additions.size(), 1u);
    EXPECT_EQ(additions[0].type, shell::policy_addition::kind::script);
    EXPECT_EQ(additions[0].source, independent_hash_source(test::stub_page_as_built()));
    // 53 = 8 for "'sha256-" + 44 base64 characters + 1 closing quote.
    EXPECT_EQ(additions[0].source.size(), 53u);
}

TEST(ContentGenerator, HashSourcesMatchKnownDigests) {
    // Expected hashes of the empty text and of "abc", so the encoding can be checked without the
    // generator.
    EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(ContentGenerator, FindsExactlyTheInlineScripts) {
    // The cases cover several rules. Tag names match in any case, a src attribute in any case
    // drops the script, but "srcdoc" does not. A ">" inside a quoted attribute does not end the
    // tag, and comments are skipped. "</b" does not end a script, an unterminated script yields
    // nothing, and "scripts" and "noscript" tags are not scripts.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"<script>a</script>", {"a"}},
        {"<SCRIPT type=\"module\">\n b \n</Script >", {"\n b \n"}},
        {"<script src=\"x.js\"></script><script>c</script>", {"c"}},
        {"<script SRC='x.js'>ignored</script>", {}},
        {"<script srcdoc=\"1\">d</script>", {"d"}},
        {"<script data-x=\"a>b\">e</script>", {"e"}},
        {"<!-- <script>no</script> --><script>f</script>", {"f"}},
        {"<script>if (a </b) g();</script><script>h</script>", {"if (a </b) g();", "h"}},
        {"<scripts>no</scripts><noscript>no</noscript>", {}},
        {"<script>unterminated", {}},
    };
    for (const auto& [html, scripts] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(inline_scripts(html), scripts);
    }
}

TEST(ContentGenerator, ReadsEveryFileUnderItsKeyWithTheOriginFilledIn) {
    namespace fs = std::filesystem;
    const auto folder = fs::path(BRINDLEWICK_BINARY_DIR) / "tests" / "content_generator_folder";
    // Removing the folder first keeps files left by an earlier failed run out of the listing.
    fs::remove_all(folder);
    fs::create_directories(folder / "sub dir");
    std::ofstream(folder / "index.html") << "<script>go(\"@BRINDLEWICK_SERVICE_ORIGIN@\")</script>";
    std::ofstream(folder / "sub dir" / "page.html") << "<script>one()</script><script>one()</script>";
    std::ofstream(folder / "app.js") << "x";

    // Keys are "/" plus the path inside the folder, in sorted order with spaces kept, and the
    // origin placeholder is replaced in the bytes.
    const auto files = read_content_folder(folder, "https://service.test:8443");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].key, "/app.js");
    EXPECT_EQ(files[1].key, "/index.html");
    EXPECT_EQ(files[1].bytes, "<script>go(\"https://service.test:8443\")</script>");
    EXPECT_EQ(files[2].key, "/sub dir/page.html");

    const auto hashes = script_hashes(files);
    // Hashes are taken after the origin is substituted, so they match the text actually served.
    // Two identical scripts give one entry, and a file with no script gets no key at all.
    EXPECT_THAT(hashes.at("/index.html"), ElementsAre(script_hash_source("go(\"https://service.test:8443\")")));
    EXPECT_THAT(hashes.at("/sub dir/page.html"), ElementsAre(script_hash_source("one()")));
    EXPECT_FALSE(hashes.contains("/app.js"));
    fs::remove_all(folder);
}

// Accepted origins are https with a host of letters, digits, dashes and dots and an optional port.
// Another scheme, a path or trailing slash, an empty host or port, user info and quotes are all
// refused.
TEST(ContentGenerator, AcceptsOnlyAPlainHttpsOrigin) {
    for (const char* origin : {"https://service.test", "https://localhost:47443", "https://a-b.example.org"})
        EXPECT_NO_THROW(check_service_origin(origin)) << origin;
    // The origin goes into a script's string literal: nothing that could end it.
    for (const char* origin : {"http://service.test", "https://service.test/", "https://", "https://x:",
                               "https://x\");alert(1);(\"", "https://user@x", "https://x:443/path"})
        EXPECT_THROW(check_service_origin(origin), std::runtime_error) << origin;
}

}  // namespace
}  // namespace brindlewick::tools
