// Page calls from the wire to the command: decoding, callers, keys, answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "core/app_state.hpp"
#include "core/bridge_protocol.hpp"
#include "core/bridge_scripts.hpp"
#include "core/committed_page.hpp"
#include "core/page_bridge.hpp"
#include "grant_fixture.hpp"

namespace brindlewick::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the page bridge end to end over the service grant. Scheme requests are decoded,
// attributed to a caller by their Origin header, checked against the run's invoke key and the
// grant, and answered through a call_responder. bridge_fixture records each command its handler
// reached and each diagnostic line. Further tests pin the decoder's exact defect texts, payload
// typing by content type, percent decoding of command names, the CORS headers of answers and
// preflights, the fallback message channel with its committed-page attribution, and the two
// injected page scripts. run_key is the 64-character key every call must carry.
constexpr const char* run_key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct answer {
    bool success = false;
    nlohmann::json value;
};

// A bridge over the real grant whose only command is download_dir; it
// records what reached it and what was answered.
struct bridge_fixture {
    // The command names the handler was called with, in order; empty means the call never got past
    // admission.
    std::vector<std::string> reached;
    // Each line handed to the bridge's diagnostic sink, such as the wrong-key line.
    std::vector<std::string> diagnostics;
    page_bridge bridge;

    bridge_fixture()
        : bridge(make_handle(), run_key,
                 [this](invoke_call& call, const app_handle&) {
                     reached.push_back(call.command);
                     // Returning false tells the bridge the table has no such command, which
                     // yields the "Command X not found" answers below.
                     if (call.command != "download_dir") return false;
                     call.responder.resolve("/home/user/Downloads");
                     return true;
                 },
                 facility_commands{}, [this](std::string_view line) { diagnostics.emplace_back(line); }) {}

    // Each fixture gets fresh state holding the service grant, so no fixture sees another's calls.
    static app_handle make_handle() {
        auto state = std::make_shared<app_state>();
        state->context.grant = testing::service_grant();
        return app_handle(state);
    }

    // Returns nullopt when the bridge never called the responder, which is how a dropped call such
    // as one with a wrong key shows. The label is passed as both window and webview. got is read
    // right after admit, so this sees only answers given during the call.
    std::optional<answer> admit(bridge_request request, std::string window = "main") {
        std::optional<answer> got;
        bridge.admit(std::move(request), {window, window},
                     call_responder([&](bool success, const nlohmann::json& value) { got = answer{success, value}; }));
        return got;
    }
};

scheme_request call_request(std::string command, std::optional<std::string> origin, std::string key = run_key) {
    scheme_request request{"POST", "ipc://localhost/" + command, {}, {}};
    request.headers = {{"Content-Type", "application/json"}, {"Ipc-Callback", "11"}, {"Ipc-Error", "12"}};
    if (!key.empty()) request.headers.emplace_back("Ipc-Invoke-Key", key);
    if (origin) request.headers.emplace_back("Origin", *origin);
    const std::string body = "{}";
    request.body.assign(body.begin(), body.end());
    return request;
}

struct caller_row {
    const char* what;
    scheme_request request;
    bool reaches_command;
    const char* answer_text;  // the rejection text, when the call is not admitted
    // Whether readable_by gives the caller's origin a non-empty value, meaning its script may read
    // the answer.
    bool may_read_answer;
};

// Every way a page might send a call on the scheme. Only the service's main
// frame and local content get through; nothing else reaches a command.
TEST(BridgeCallers, OnlyTheServicePageAndLocalContentReachACommand) {
    // No key, no callback headers and a GET: the expected text shows that decoding reports the
    // method, not the missing headers.
    scheme_request img_get{"GET", "ipc://localhost/download_dir", {{"Accept", "image/*"}}, {}};
    const std::vector<caller_row> rows = {
        {"the service's main frame", call_request("download_dir", "https://service.test"), true, nullptr, true},
        {"local content", call_request("download_dir", "brindle://localhost"), true, nullptr, true},
        {"a cross-origin iframe inside the service's page, even holding the key",
         call_request("download_dir", "https://ads.test"), false, "Command download_dir not allowed by ACL", false},
        {"a sandboxed frame", call_request("download_dir", "null"), false, "Command download_dir not allowed by ACL",
         false},
        {"a request without an Origin header", call_request("download_dir", std::nullopt), false,
         "the request has no Origin header", false},
        {"a GET from an img element, without a key", img_get, false, "calls are made with POST, not GET", false},
        {"a page on another origin that the main window navigated to",
         call_request("download_dir", "https://elsewhere.test"), false, "Command download_dir not allowed by ACL",
         false},
    };
    for (const auto& row : rows) {
        bridge_fixture fixture;
        const auto origin = find_header(row.request.headers, "Origin");
        // A missing Origin is looked up as the empty string, which no row may read.
        EXPECT_EQ(!fixture.bridge.readable_by(origin.value_or("")).empty(), row.may_read_answer) << row.what;
        auto decoded = decode_scheme_request(row.request);
        std::optional<answer> got;
        // A decoding defect becomes a failed answer whose value is the defect text, the same shape
        // as a refusal, so both compare against answer_text.
        if (decoded)
            got = fixture.admit(std::move(decoded.value()));
        else
            got = answer{false, decoded.error()};
        ASSERT_TRUE(got) << row.what;
        EXPECT_EQ(fixture.reached.empty(), !row.reaches_command) << row.what;
        if (row.reaches_command)
            EXPECT_EQ(got->value, "/home/user/Downloads") << row.what;
        else
            EXPECT_EQ(got->value, row.answer_text) << row.what;
    }
}

// A remote caller gets "not allowed by ACL" for an unknown program key because the grant refuses
// it before the table is consulted. Local content passes untested, and the table answers "not
// found". A plugin key with no facility reads "not found" only where the grant admits it
// (app|version is in the default set). open_url from local content and print from the service are
// refused first.
TEST(BridgeAdmission, RefusalAndNotFoundTextsDependOnTheCaller) {
    const std::vector<std::tuple<const char*, const char*, const char*, bool>> rows = {
        // command, origin, answer, reaches the command table
        {"nope", "https://service.test", "Command nope not allowed by ACL", false},
        {"nope", "brindle://localhost", "Command nope not found", true},
        {"Download_dir", "brindle://localhost", "Command Download_dir not found", true},
        {"plugin:app|version", "brindle://localhost", "Command plugin:app|version not found", false},
        {"plugin:app|version", "https://service.test", "Command plugin:app|version not found", false},
        {"plugin:opener|open_url", "brindle://localhost", "Command plugin:opener|open_url not allowed by ACL", false},
        {"plugin:webview|print", "https://service.test", "Command plugin:webview|print not allowed by ACL", false},
    };
    for (const auto& [command, origin, text, reaches] : rows) {
        bridge_fixture fixture;
        auto decoded = decode_scheme_request(call_request(command, origin));
        ASSERT_TRUE(decoded) << decoded.error();
        const auto got = fixture.admit(std::move(decoded.value()));
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->success) << command << " from " << origin;
        EXPECT_EQ(got->value, text) << command << " from " << origin;
        EXPECT_EQ(!fixture.reached.empty(), reaches) << command << " from " << origin;
    }
}

// The grant's window patterns name only main, so the same service call from the settings window is
// refused before the handler.
TEST(BridgeAdmission, AWindowOtherThanMainIsRefused) {
    bridge_fixture fixture;
    const auto got = fixture.admit(decode_scheme_request(call_request("download_dir", "https://service.test")).value(),
                                   "settings");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value, "Command download_dir not allowed by ACL");
    EXPECT_TRUE(fixture.reached.empty());
}

// Keys one character short of the run key, one character longer, unrelated, holding a newline, and
// 500 characters long are each dropped with no answer. The single diagnostic line has no newline,
// stays under 200 characters and holds no nine-character prefix of the real key.
TEST(BridgeAdmission, AWrongKeyIsDroppedUnansweredWithALineThatKeepsTheRunsKeySecret) {
    for (const std::string& key : std::vector<std::string>{"not-the-key", std::string(run_key).substr(0, 63), std::string(run_key) + "0",
                                  std::string("evil\nforged line"), std::string(500, 'k')}) {
        bridge_fixture fixture;
        const auto got = fixture.admit(decode_scheme_request(call_request("download_dir", "https://service.test", key)).value());
        EXPECT_FALSE(got.has_value());
        EXPECT_TRUE(fixture.reached.empty());
        ASSERT_EQ(fixture.diagnostics.size(), 1u);
        const auto& line = fixture.diagnostics.front();
        EXPECT_THAT(line, HasSubstr("wrong invoke key"));
        EXPECT_THAT(line, Not(HasSubstr(std::string(run_key).substr(0, 9))));
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_LT(line.size(), 200u);
    }
    // The line quotes the key the caller sent, shown here with a short one.
    EXPECT_THAT(wrong_key_line("abc"), HasSubstr("\"abc\""));
}

// A plugin key is served by the matching facility, which receives the admitting rules in
// admitted_by; for open_url the first rule is the one carrying the URL scope.
TEST(BridgeAdmission, APluginCommandThatAFacilityOffersGetsTheAdmittingRule) {
    auto state = std::make_shared<app_state>();
    state->context.grant = testing::service_grant();
    const command_rule* seen = nullptr;
    facility_commands facilities{{"plugin:opener|open_url", [&](invoke_call& call, const app_handle&) {
                                      seen = call.admitted_by.empty() ? nullptr : call.admitted_by.front();
                                      call.responder.resolve(nullptr);
                                  }}};
    // The handler table is empty, so open_url is served by the facility alone.
    page_bridge bridge(app_handle(state), run_key, {}, facilities, [](std::string_view) {});
    std::optional<answer> got;
    bridge.admit(decode_scheme_request(call_request("plugin:opener|open_url", "https://service.test")).value(),
                 {"main", "main"}, call_responder([&](bool ok, const nlohmann::json& v) { got = answer{ok, v}; }));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->success);
    ASSERT_NE(seen, nullptr);
    EXPECT_NE(seen->scope, nullptr);
}

struct defect_row {
    const char* what;
    scheme_request request;
    const char* text;
};

// Removes every header with exactly this name, then appends the new value unless it is nullopt, so
// one call can drop or replace a header.
scheme_request with_header(scheme_request request, std::string name, std::optional<std::string> value) {
    std::erase_if(request.headers, [&](const auto& header) { return header.first == name; });
    if (value) request.headers.emplace_back(std::move(name), std::move(*value));
    return request;
}

scheme_request with_body(scheme_request request, std::string body) {
    request.body.assign(body.begin(), body.end());
    return request;
}

// Header values are quoted in the texts as sent. 4294967296 is one past the largest unsigned
// 32-bit value, and "-1" is refused rather than wrapped.
TEST(SchemeRequestDecoding, EachDefectIsAnsweredWithAPlainDescription) {
    const auto good = call_request("download_dir", "https://service.test");
    const std::vector<defect_row> rows = {
        {"no callback id", with_header(good, "Ipc-Callback", std::nullopt), "the request has no Ipc-Callback header"},
        {"a callback id that is not a number", with_header(good, "Ipc-Callback", "abc"),
         "the Ipc-Callback header \"abc\" is not an unsigned 32-bit number"},
        {"a callback id beyond 32 bits", with_header(good, "Ipc-Callback", "4294967296"),
         "the Ipc-Callback header \"4294967296\" is not an unsigned 32-bit number"},
        {"a negative error id", with_header(good, "Ipc-Error", "-1"),
         "the Ipc-Error header \"-1\" is not an unsigned 32-bit number"},
        {"no key", with_header(good, "Ipc-Invoke-Key", std::nullopt), "the request has no Ipc-Invoke-Key header"},
        {"no origin", with_header(good, "Origin", std::nullopt), "the request has no Origin header"},
        {"another content type", with_header(good, "Content-Type", "text/plain;charset=UTF-8"),
         "unsupported content type \"text/plain;charset=UTF-8\": expected application/json or application/octet-stream"},
        {"a JSON body that does not parse", with_body(good, "{\"name\":"), "the request's JSON body does not parse"},
        {"no command name", [&] { auto r = good; r.url = "ipc://localhost/"; return r; }(),
         "the request names no command"},
        {"another scheme", [&] { auto r = good; r.url = "https://localhost/download_dir"; return r; }(),
         "the request is not on the ipc scheme"},
        {"another method", [&] { auto r = good; r.method = "PUT"; return r; }(), "calls are made with POST, not PUT"},
    };
    for (const auto& row : rows) {
        auto decoded = decode_scheme_request(row.request);
        ASSERT_FALSE(decoded) << row.what;
        EXPECT_EQ(decoded.error(), row.text) << row.what;
    }
}

TEST(SchemeRequestDecoding, ReadsTheItemsOfAWellFormedCall) {
    // The command part of the URL is percent-decoded to plugin:app|version and the query and
    // fragment are ignored; the last check shows header lookup ignores case.
    auto request = call_request("plugin%3Aapp%7Cversion", "https://service.test");
    request.url += "?ignored#too";
    request.headers.emplace_back("X-Custom", "1");
    const auto decoded = decode_scheme_request(with_body(request, R"({"name": "a b"})"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->command, "plugin:app|version");
    EXPECT_EQ(decoded->callback, 11u);
    EXPECT_EQ(decoded->error, 12u);
    EXPECT_EQ(decoded->invoke_key, run_key);
    EXPECT_EQ(decoded->page_address, "https://service.test");
    EXPECT_EQ(std::get<nlohmann::json>(decoded->payload), (nlohmann::json{{"name", "a b"}}));
    EXPECT_EQ(find_header(decoded->headers, "x-custom"), "1");
}

// An empty JSON body decodes to an empty object. A body sent as octet-stream or with no
// Content-Type stays raw bytes. The media type matches regardless of case and parameters.
TEST(SchemeRequestDecoding, PayloadsFollowTheContentType) {
    const auto good = call_request("download_dir", "https://service.test");
    const auto bytes = raw_bytes{1, 2, 255};
    auto raw = good;
    raw.body = bytes;
    struct row {
        scheme_request request;
        call_payload payload;
    };
    const std::vector<row> rows = {
        {with_body(good, ""), nlohmann::json::object()},
        {with_header(raw, "Content-Type", "application/octet-stream"), bytes},
        {with_header(raw, "Content-Type", std::nullopt), bytes},
        {with_header(with_body(good, "[1,2]"), "Content-Type", "Application/JSON; charset=utf-8"),
         nlohmann::json::array({1, 2})},
    };
    for (const auto& r : rows) {
        const auto decoded = decode_scheme_request(r.request);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->payload, r.payload);
    }
}

// A decoded byte that is not valid UTF-8 becomes the Unicode replacement character, while a
// percent sign not followed by two hex digits is kept literally.
TEST(SchemeRequestDecoding, CommandNamesArePercentDecodedWithReplacement) {
    EXPECT_EQ(decode_command_name("open_download"), "open_download");
    EXPECT_EQ(decode_command_name("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(decode_command_name("%D0%B6"), "ж");
    EXPECT_EQ(decode_command_name("x%FFy"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(decode_command_name("100%"), "100%");
    EXPECT_EQ(decode_command_name("%zz"), "%zz");
}

// Success bodies are JSON, and Ipc-Outcome, exposed to script, tells ok from error. An empty
// readable origin adds no Allow-Origin header, so no page can read that answer. Defects are plain
// text. A preflight echoes the requested headers and allows only POST; without a readable origin
// it has no headers at all.
TEST(SchemeAnswers, CarryTheOutcomeAndLetOnlyTheCallerRead) {
    const auto ok = answer_response(true, "/home/u/Downloads", "https://service.test");
    EXPECT_EQ(ok.content_type, "application/json");
    EXPECT_EQ(ok.body, "\"/home/u/Downloads\"");
    EXPECT_EQ(find_header(ok.headers, "Ipc-Outcome"), "ok");
    EXPECT_EQ(find_header(ok.headers, "Access-Control-Allow-Origin"), "https://service.test");
    EXPECT_EQ(find_header(ok.headers, "Access-Control-Expose-Headers"), "Ipc-Outcome");

    const auto refused = answer_response(false, "Command x not allowed by ACL", "");
    EXPECT_EQ(find_header(refused.headers, "Ipc-Outcome"), "error");
    EXPECT_FALSE(find_header(refused.headers, "Access-Control-Allow-Origin"));

    const auto defect = defect_response("the request has no Origin header", "brindle://localhost");
    EXPECT_EQ(defect.content_type.substr(0, 10), "text/plain");
    EXPECT_EQ(defect.body, "the request has no Origin header");
    EXPECT_EQ(find_header(defect.headers, "Ipc-Outcome"), "error");

    scheme_request preflight{"OPTIONS", "ipc://localhost/download_dir",
                             {{"Origin", "https://service.test"},
                              {"Access-Control-Request-Headers", "content-type,ipc-callback,x-custom"}},
                             {}};
    ASSERT_TRUE(is_preflight(preflight));
    const auto allowed = preflight_response(preflight, "https://service.test");
    EXPECT_EQ(find_header(allowed.headers, "Access-Control-Allow-Headers"), "content-type,ipc-callback,x-custom");
    EXPECT_EQ(find_header(allowed.headers, "Access-Control-Allow-Methods"), "POST");
    EXPECT_TRUE(preflight_response(preflight, "").headers.empty());
}

// The envelope needs cmd, callback, error and invokeKey. error takes the full unsigned 32-bit
// range, up to 4294967295, while callback values of -1 and 4294967296 are refused. Answers are
// script calls with JSON-encoded arguments.
TEST(FallbackMessages, DecodeTheEnvelopeAndIgnoreNothingSilently) {
    const auto decoded = decode_fallback_message(
        R"({"cmd":"open_download","callback":1,"error":4294967295,"payload":[1,2],
            "options":{"customProtocolIpcBlocked":true},"invokeKey":"k"})",
        "https://service.test/page");
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->command, "open_download");
    EXPECT_EQ(decoded->error, 4294967295u);
    EXPECT_EQ(decoded->page_address, "https://service.test/page");
    EXPECT_EQ(decoded->payload, call_payload(nlohmann::json::array({1, 2})));

    for (const char* bad : {"not json", "[1]", R"({"callback":1,"error":2,"invokeKey":"k"})",
                            R"({"cmd":"x","callback":-1,"error":2,"invokeKey":"k"})",
                            R"({"cmd":"x","callback":4294967296,"error":2,"invokeKey":"k"})",
                            R"({"cmd":"x","callback":1,"error":2})"})
        EXPECT_FALSE(decode_fallback_message(bad, "https://service.test")) << bad;

    EXPECT_EQ(fallback_answer_script(7, "a\"b"), R"(window.__HOST_INTERNALS__.runCallback(7, "a\"b");)");
    EXPECT_EQ(fallback_answer_script(8, nullptr), "window.__HOST_INTERNALS__.runCallback(8, null);");
    EXPECT_EQ(console_error_script("bad </script>"), R"(console.error("bad </script>");)");
}

// The fallback channel does not say which frame sent a message: every
// message is attributed to the main frame's committed document, and the key
// still has to match.
TEST(FallbackCallers, AreTheCommittedMainPageAndStillNeedTheKey) {
    // A fresh page has an empty address. A same_document report for another origin leaves the
    // address unchanged; only commit moves it, and each commit raises the generation by one.
    committed_page page;
    EXPECT_EQ(page.address(), "");
    page.commit("https://service.test/");
    page.same_document("https://service.test/reports#2");
    EXPECT_EQ(page.address(), "https://service.test/reports#2");
    page.same_document("https://elsewhere.test/");  // a navigation that has only started
    EXPECT_EQ(page.address(), "https://service.test/reports#2");
    const auto before = page.generation();

    bridge_fixture fixture;
    auto from_main = decode_fallback_message(
        R"({"cmd":"download_dir","callback":1,"error":2,"payload":{},"invokeKey":")" + std::string(run_key) + "\"}",
        page.address());
    ASSERT_TRUE(from_main);
    auto answered = fixture.admit(std::move(from_main.value()));
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->success);

    // An iframe of another origin inside the page: attributed to the page,
    // but it has no key (the scripts are injected into the main frame only).
    bridge_fixture iframe;
    // The message is attributed to the service page but carries a guessed key, so it is dropped
    // unanswered with one diagnostic line.
    auto from_iframe = decode_fallback_message(
        R"({"cmd":"download_dir","callback":1,"error":2,"payload":{},"invokeKey":"guess"})", page.address());
    ASSERT_TRUE(from_iframe);
    EXPECT_FALSE(iframe.admit(std::move(from_iframe.value())).has_value());
    EXPECT_TRUE(iframe.reached.empty());
    EXPECT_EQ(iframe.diagnostics.size(), 1u);

    // After a commit to another origin, even the correct key is refused by the grant, because the
    // message is now attributed to the new page.
    page.commit("https://elsewhere.test/");
    EXPECT_EQ(page.generation(), before + 1);
    bridge_fixture navigated;
    auto from_elsewhere = decode_fallback_message(
        R"({"cmd":"download_dir","callback":1,"error":2,"payload":{},"invokeKey":")" + std::string(run_key) + "\"}",
        page.address());
    const auto refused = navigated.admit(std::move(from_elsewhere.value()));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value, "Command download_dir not allowed by ACL");
    EXPECT_TRUE(navigated.reached.empty());
}

TEST(BridgePageScripts, CarryTheirSettingsAsJsonAndTheKeyOnlyInTheTransport) {
    // The settings are written as JSON, so the quote in the window label is escaped. The first
    // script carries the labels but never the key, and the second carries the key.
    const auto scripts = bridge_page_scripts({run_key, "main\"</script>", "main"});
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_THAT(scripts[0], HasSubstr("__HOST_INTERNALS__"));
    EXPECT_THAT(scripts[0], HasSubstr(R"x(({"webviewLabel":"main","windowLabel":"main\"</script>"});)x"));
    EXPECT_THAT(scripts[0], Not(HasSubstr(run_key)));
    EXPECT_THAT(scripts[1], HasSubstr(std::string(R"(({"invokeKey":")") + run_key + R"("});)"));
}

}  // namespace
}  // namespace brindlewick::shell
