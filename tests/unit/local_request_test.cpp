// Answering requests for the application's own origin from the local content.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "brindlewick/shell/log.hpp"
#include "content_generator.hpp"
#include "core/local_request.hpp"
#include "local_content_fixture.hpp"

namespace brindlewick::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A content table built in the test; the compressed bytes live as long as it.
class content_fixture {
public:
    // file compresses the given text with brotli before storing it. stored keeps bytes exactly as
    // given, which lets tests add truncated or corrupt entries.
    content_fixture& file(std::string key, std::string_view bytes) {
        return stored(std::move(key), tools::brotli_compress(bytes));
    }
    content_fixture& stored(std::string key, std::string compressed) {
        // A deque keeps element addresses stable on emplace_back. Spans already pushed into the
        // table therefore stay valid as more entries are added, where a vector could reallocate
        // and leave them dangling.
        const auto& kept = m_storage.emplace_back(std::move(compressed));
        m_content.table.push_back(
            {std::move(key), {reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()}});
        return *this;
    }
    content_fixture& addition(std::string page, policy_addition::kind type, std::string source) {
        // An empty page name puts the addition in global_additions. Any other name goes to that
        // page's list, which operator[] creates on first use.
        auto& list = page.empty() ? m_content.global_additions : m_content.page_additions[page];
        list.push_back({type, std::move(source)});
        return *this;
    }
    // Defaults to the configured policy. Passing nullopt serves with no policy, under which pages
    // are returned unprocessed, as the later test shows.
    local_site site(std::optional<std::string> policy = std::string(test::configured_policy)) const {
        return {m_content, std::move(policy)};
    }

private:
    std::deque<std::string> m_storage;  // stable addresses for the spans
    local_content m_content;
};

local_site stub_site() { return {embedded::local_content(), std::string(test::configured_policy)}; }

local_response serve(const local_site& site, std::string_view url) {
    return serve_local_request(site, url, "https://service.test/");
}

// Compares names exactly, with case. Returns nullopt when the header is absent and fails the test
// if the header appears more than once.
std::optional<std::string> header(const local_response& response, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& [key, text] : response.headers) {
        if (key != name) continue;
        EXPECT_FALSE(value) << "header " << name << " sent twice";
        value = text;
    }
    return value;
}

// A policy as a browser reads it: directives split at ";", names without
// regard to case, sources split at any white space. A repeated directive
// would be ignored by the browser, so the test refuses it.
std::map<std::string, std::vector<std::string>> parse_policy(std::string_view value) {
    std::map<std::string, std::vector<std::string>> directives;
    std::istringstream pieces{std::string(value)};
    for (std::string piece; std::getline(pieces, piece, ';');) {
        std::istringstream words(piece);
        std::string name;
        // Pieces with no words, such as the one between ";;" or after a trailing ";", are skipped.
        if (!(words >> name)) continue;
        // The cast to unsigned char keeps tolower defined for bytes above 127.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::vector<std::string> sources;
        for (std::string word; words >> word;) sources.push_back(word);
        EXPECT_FALSE(directives.contains(name)) << "directive " << name << " repeated in: " << value;
        directives.emplace(name, std::move(sources));
    }
    return directives;
}

// The nonce that the body's style element carries; fails unless exactly one.
std::string style_nonce_of(const std::string& body) {
    constexpr std::string_view opening = "<style nonce=\"";
    std::vector<std::string> nonces;
    // Searching again from at + 1 moves past the current match. A value ends at the closing quote
    // and ">", and an unterminated one ends the scan.
    for (auto at = body.find(opening); at != std::string::npos; at = body.find(opening, at + 1)) {
        auto start = at + opening.size();
        auto end = body.find("\">", start);
        if (end == std::string::npos) break;
        nonces.push_back(body.substr(start, end - start));
    }
    EXPECT_EQ(nonces.size(), 1u) << body;
    // Returns an empty string when no nonce was found, so the caller can go on after the reported
    // failure.
    return nonces.empty() ? std::string() : nonces.front();
}

// The first page addition that the generated content holds for "/index.html": the hash source the
// stub's policy must carry.
std::string stub_hash_source() {
    const auto content = embedded::local_content();
    return content.page_additions.at("/index.html").at(0).source;
}

// Every address under the origin is served the stub index page with status 200, as HTML, with the
// allowed-origin header. This covers an unknown path, a deeper path, a query and fragment, an
// escaped name and another host.
TEST(LocalRequest, EveryAddressOfTheOriginGetsTheStubPage) {
    const auto site = stub_site();
    const auto page = test::stub_page_as_built();
    for (std::string_view url : {
             "brindle://localhost",
             "brindle://localhost/",
             "brindle://localhost/index.html",
             "brindle://localhost/index",
             "brindle://localhost/reports/2024/march/",
             "brindle://localhost/assets/app.js?v=3#main",
             "brindle://localhost/%D0%BE%D1%82%D1%87%D1%91%D1%82%20%E2%84%96%201.css",
             "brindle://elsewhere/assets/app.js",
         }) {
        SCOPED_TRACE(url);
        auto response = serve(site, url);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(header(response, "Content-Type"), "text/html");
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://service.test");
        // The body is the stored page with only the nonce put in.
        auto nonce = style_nonce_of(response.body);
        auto restored = response.body;
        // Putting the placeholder token back where the nonce stood must give the page as built,
        // which shows that nothing else in the body changed.
        restored.replace(restored.find(nonce), nonce.size(), style_nonce_token);
        EXPECT_EQ(restored, page);
    }
}

// Runs three requests. Each nonce must be a decimal without leading zeros and must differ from
// earlier ones. script-src gains the stub's hash, style-src gains that response's nonce, and every
// other directive must match the configured policy.
TEST(LocalRequest, StubPolicyAdmitsTheHashAndAFreshStyleNonceOnly) {
    const auto site = stub_site();
    const auto configured = parse_policy(test::configured_policy);
    std::set<std::string> seen_nonces;
    for (int i = 0; i < 3; ++i) {
        auto response = serve(site, "brindle://localhost/");
        auto value = header(response, "Content-Security-Policy");
        ASSERT_TRUE(value);
        auto policy = parse_policy(*value);
        auto nonce = style_nonce_of(response.body);
        EXPECT_THAT(nonce, ::testing::MatchesRegex("0|[1-9][0-9]*"));
        EXPECT_TRUE(seen_nonces.insert(nonce).second) << "nonce " << nonce << " served twice";

        EXPECT_THAT(policy["script-src"], ElementsAre("'self'", stub_hash_source()));
        EXPECT_THAT(policy["style-src"], ElementsAre("'self'", "'nonce-" + nonce + "'"));
        // Copies with the two changed directives erased let the rest be compared whole.
        auto others = policy;
        others.erase("script-src");
        others.erase("style-src");
        auto expected = configured;
        expected.erase("script-src");
        expected.erase("style-src");
        EXPECT_EQ(others, expected);
    }
}

// Nonces drawn in order from a fixed list, so that the header can be checked
// word for word.
std::vector<std::uint64_t> g_scripted_nonces;
std::size_t g_next_nonce = 0;
// Hands out the next scripted value. at() throws if a test draws more than it scripted, and tests
// reset both globals before use.
result<std::uint64_t> scripted_nonce() { return g_scripted_nonces.at(g_next_nonce++); }
// Always fails with this text, standing for a system that cannot supply random numbers.
result<std::uint64_t> no_entropy() { return fail("Function not implemented (os error 38)"); }

// The draws come out as max, 0 and 42. Both script tokens receive max and 0, and the style token
// receives 42, so all script tokens are filled before the style token. Each token gets its own
// nonce, even a repeated one. script-src lists the configured sources, then the nonces in draw
// order, then the global and page hashes; "/other.html"'s hash stays out. style-src, absent from
// the configured policy, is expected as 'self', the nonce and the global hash.
TEST(LocalRequest, EachTokenGetsItsOwnNonceAndTheListsFollowInOrder) {
    g_scripted_nonces = {std::numeric_limits<std::uint64_t>::max(), 0, 42};
    g_next_nonce = 0;
    content_fixture fixture;
    fixture
        .file("/index.html",
              "<!DOCTYPE html><script nonce=\"__brindlewick_script_nonce__\"></script>"
              "<style nonce=\"__brindlewick_style_nonce__\"></style>"
              "<script nonce=\"__brindlewick_script_nonce__\"></script>")
        .addition("", policy_addition::kind::style, "'sha256-global-style'")
        .addition("", policy_addition::kind::script, "'sha256-global-script'")
        .addition("/index.html", policy_addition::kind::script, "'sha256-page-script'")
        .addition("/other.html", policy_addition::kind::script, "'sha256-other-page'");
    // The mixed-case name, doubled spaces and empty pieces check that the configured text is read
    // leniently. parse_policy normalises the header, so only its content is compared.
    auto site = fixture.site("default-src 'none';  Script-Src 'self' https://cdn.test ;;");
    site.draw_nonce = scripted_nonce;

    auto response = serve(site, "brindle://localhost/");
    EXPECT_EQ(response.body,
              "<!DOCTYPE html><script nonce=\"18446744073709551615\"></script><style nonce=\"42\"></style>"
              "<script nonce=\"0\"></script>");
    auto policy = parse_policy(header(response, "Content-Security-Policy").value_or(""));
    EXPECT_THAT(policy["default-src"], ElementsAre("'none'"));
    EXPECT_THAT(policy["script-src"], ElementsAre("'self'", "https://cdn.test", "'nonce-18446744073709551615'",
                                                  "'nonce-0'", "'sha256-global-script'", "'sha256-page-script'"));
    EXPECT_THAT(policy["style-src"], ElementsAre("'self'", "'nonce-42'", "'sha256-global-style'"));
}

// Only HTML pages served under a policy are processed. The script asset keeps its token text, is
// typed text/javascript and gets no policy header. The page served without a policy also keeps its
// token.
TEST(LocalRequest, OnlyHtmlPagesUnderAPolicyAreProcessed) {
    const std::string script = "const t = '__brindlewick_script_nonce__';";
    const std::string page = "<!DOCTYPE html><style nonce=\"__brindlewick_style_nonce__\"></style>";
    content_fixture fixture;
    fixture.file("/index.html", page).file("/app.js", script);

    auto asset = serve(fixture.site(), "brindle://localhost/app.js");
    EXPECT_EQ(asset.body, script);
    EXPECT_EQ(header(asset, "Content-Type"), "text/javascript");
    EXPECT_FALSE(header(asset, "Content-Security-Policy"));

    auto unprotected = serve(fixture.site(std::nullopt), "brindle://localhost/");
    EXPECT_EQ(unprotected.body, page);
    EXPECT_FALSE(header(unprotected, "Content-Security-Policy"));
}

// Without "/index.html" every fallback fails, and the answer is 500 text/plain with "asset not
// found: " plus the path tried. The leading "/" is dropped, query and fragment are cut, and "%2F"
// is decoded. The bare origin and another host map to index.html. The lone "%FF", not valid UTF-8,
// comes out as the bytes shown, while the malformed "%zz" stays literal.
TEST(LocalRequest, WithoutAnIndexPageUnknownPathsAreNotFound) {
    content_fixture fixture;
    fixture.file("/other.html", "<!DOCTYPE html>");
    const auto site = fixture.site();
    const std::vector<std::pair<std::string_view, std::string>> cases = {
        {"brindle://localhost", "index.html"},
        {"brindle://localhost/missing/", "missing"},
        {"brindle://localhost/a%2Fb?x=1#/c", "a/b"},
        {"brindle://localhost/%FF%zz", "\xEF\xBF\xBD%zz"},
        {"brindle://elsewhere/other.html", "index.html"},
    };
    for (const auto& [url, path] : cases) {
        SCOPED_TRACE(url);
        auto response = serve(site, url);
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(header(response, "Content-Type"), "text/plain");
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://service.test");
        EXPECT_FALSE(header(response, "Content-Security-Policy"));
        EXPECT_EQ(response.body, "asset not found: " + path);
    }
}

// Entries that fail to decompress count as absent: one truncated, one with trailing bytes, one not
// brotli at all. "/report" therefore falls through "/report.html" and "/report/index.html" to the
// index page.
TEST(LocalRequest, AnEntryThatDoesNotDecompressCountsAsAbsent) {
    auto report = tools::brotli_compress("<!DOCTYPE html>report");
    content_fixture fixture;
    fixture.file("/index.html", "<!DOCTYPE html>home")
        .stored("/report", report.substr(0, report.size() - 1))  // truncated
        .stored("/report.html", report + "x")                     // trailing bytes
        .stored("/report/index.html", "not brotli at all");
    auto response = serve(fixture.site(std::nullopt), "brindle://localhost/report");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "<!DOCTYPE html>home");

    content_fixture broken_index;
    // A broken index is absent as well, so the final fallback also fails.
    broken_index.stored("/index.html", "\xff\xff\xff");
    EXPECT_EQ(serve(broken_index.site(), "brindle://localhost/").body, "asset not found: index.html");
}

// When draw_nonce fails, the response is 500 text/plain with the failure's text as its body, still
// carrying the allowed-origin header.
TEST(LocalRequest, NoEntropyIsAnErrorResponse) {
    auto site = stub_site();
    site.draw_nonce = no_entropy;
    auto response = serve(site, "brindle://localhost/");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://service.test");
    EXPECT_EQ(response.body, "Function not implemented (os error 38)");
}

// The allowed origin is taken from the creation address. Scheme and host are lowercased, path,
// query and fragment are dropped, and a non-default port is kept. data:, about:blank and an empty
// address give "null".
TEST(LocalRequest, AllowedOriginIsTheOriginTheWebViewWasCreatedWith) {
    const auto site = stub_site();
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"https://service.test/", "https://service.test"},
        {"https://service.test", "https://service.test"},
        {"https://service.test:8443/start?x=1#top", "https://service.test:8443"},
        {"HTTPS://Service.TEST/Home", "https://service.test"},
        {"brindle://localhost/index.html", "brindle://localhost"},
        {"data:text/html,<p>hello</p>", "null"},
        {"about:blank", "null"},
        {"", "null"},
    };
    for (const auto& [created_with, allowed] : cases) {
        SCOPED_TRACE(created_with);
        auto response = serve_local_request(site, "brindle://localhost/", created_with);
        EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), allowed);
    }
}

TEST(LocalRequest, FallbacksAndFailuresGoToTheLog) {
    std::vector<std::pair<log::level, std::string>> records;
    // The logger keeps level and message and ignores the target. Installing it at trace level lets
    // debug records through.
    log::install([&](log::level level, std::string_view, std::string_view text) { records.emplace_back(level, text); },
                 log::level::trace);
    struct uninstall {
        // Uninstalls the logger on scope exit, so nothing writes into records after the test ends.
        ~uninstall() { log::install(nullptr, log::level::off); }
    } guard;

    (void)serve(stub_site(), "brindle://localhost/docs/intro");
    content_fixture empty;
    (void)serve(empty.site(), "brindle://localhost/docs/intro");

    using enum log::level;
    // Fallbacks are tried in this order: the path with ".html", then the path's folder index, then
    // the root index. The stub site logs the three steps and succeeds. The empty site logs the
    // same three and then an error.
    const std::vector<std::pair<log::level, std::string>> fallbacks = {
        {debug, "Asset `docs/intro` not found; fallback to docs/intro.html"},
        {debug, "Asset `docs/intro` not found; fallback to docs/intro/index.html"},
        {debug, "Asset `docs/intro` not found; fallback to index.html"},
    };
    auto expected = fallbacks;
    expected.insert(expected.end(), fallbacks.begin(), fallbacks.end());
    expected.emplace_back(error, "asset not found: docs/intro");
    EXPECT_EQ(records, expected);
}

// Four threads each make fifty requests against one const site and collect every successful
// response's nonce. Exactly 200 distinct nonces are expected, so any repeat across threads, or any
// failed response, fails the test.
TEST(LocalRequest, ConcurrentRequestsShareTheSiteAndDrawTheirOwnNonces) {
    const auto site = stub_site();
    constexpr int threads = 4;
    constexpr int per_thread = 50;
    std::vector<std::vector<std::string>> nonces(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                auto response = serve(site, "brindle://localhost/");
                if (response.status == 200) nonces[t].push_back(style_nonce_of(response.body));
            }
        });
    for (auto& worker : workers) worker.join();
    std::set<std::string> distinct;
    for (const auto& list : nonces) distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(threads * per_thread));
}

}  // namespace
}  // namespace brindlewick::shell
