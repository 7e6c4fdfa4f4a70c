// The program's command table: exact names and the argument texts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/app_state.hpp"
#include "brindlewick/shell/call_arguments.hpp"
#include "program.hpp"

namespace brindlewick {
namespace {

// One row of the decoding table: a label printed on failure, the payload handed to the decoder,
// and the expected text. The text is compared with the decoded value when ok is true and with the
// error text when it is false.
struct argument_row {
    const char* what;
    shell::call_payload payload;
    const char* outcome;  // the decoded name, or the error text
    bool ok;
};

// Parses the literal into a call payload while the rows are being built, so every literal passed
// here must be valid JSON.
shell::call_payload json(const char* text) { return nlohmann::json::parse(text); }

class ArgumentDecoding : public ::testing::TestWithParam<argument_row> {};

TEST_P(ArgumentDecoding, GivesTheNameOrTheExactText) {
    const auto& row = GetParam();
    // Decodes key "name" for command "open_download"; both names reappear in every expected error
    // through the WRAP prefix.
    const auto decoded = shell::string_argument("open_download", "name", row.payload);
    ASSERT_EQ(decoded.ok(), row.ok) << row.what;
    // Picking the value or the error by ok lets one column hold either outcome. The ASSERT above
    // stops the test first if ok disagrees, so the wrong side is never read.
    EXPECT_EQ(decoded.ok() ? decoded.value() : decoded.error(), row.outcome) << row.what;
}

// Every failure text starts with this prefix naming the key and the command, and literal
// concatenation appends the cause: WRAP("x") becomes "invalid args `name` for command
// `open_download`: x".
#define WRAP(inner) "invalid args `name` for command `open_download`: " inner

// The rows show that key lookup is case-sensitive and that a JSON payload that is not an object
// counts as a missing key, not a type error. Raw bytes get their own message, and a wrong value
// type is named along with the value, so 2.0 keeps its ".0".
INSTANTIATE_TEST_SUITE_P(
    Payloads, ArgumentDecoding,
    ::testing::Values(
        argument_row{"a string, used unchanged", json(R"({"name": "  Отчёт 1.pdf "})"), "  Отчёт 1.pdf ", true},
        argument_row{"further members are ignored", json(R"({"name": "a.txt", "other": 5, "Name": 1})"), "a.txt",
                     true},
        argument_row{"the empty name", json(R"({"name": ""})"), "", true},
        argument_row{"no payload (the empty object)", json("{}"),
                     WRAP("command open_download missing required key name"), false},
        argument_row{"a key in another letter case", json(R"({"Name": "a.txt"})"),
                     WRAP("command open_download missing required key name"), false},
        argument_row{"a payload that is not an object", json(R"("a.txt")"),
                     WRAP("command open_download missing required key name"), false},
        argument_row{"an array arriving as JSON", json("[1, 2]"),
                     WRAP("command open_download missing required key name"), false},
        argument_row{"raw bytes", shell::raw_bytes{1, 2, 3},
                     WRAP("command open_download expected a value for key name but the IPC call used a bytes payload"),
                     false},
        argument_row{"null", json(R"({"name": null})"), WRAP("invalid type: null, expected a string"), false},
        argument_row{"a boolean", json(R"({"name": true})"), WRAP("invalid type: boolean `true`, expected a string"),
                     false},
        argument_row{"an integer", json(R"({"name": 5})"), WRAP("invalid type: integer `5`, expected a string"),
                     false},
        argument_row{"a negative integer", json(R"({"name": -7})"),
                     WRAP("invalid type: integer `-7`, expected a string"), false},
        argument_row{"a float", json(R"({"name": 1.5})"),
                     WRAP("invalid type: floating point `1.5`, expected a string"), false},
        argument_row{"a float without a fraction", json(R"({"name": 2.0})"),
                     WRAP("invalid type: floating point `2.0`, expected a string"), false},
        argument_row{"an array", json(R"({"name": ["a"]})"), WRAP("invalid type: sequence, expected a string"),
                     false},
        argument_row{"an object", json(R"({"name": {"a": 1}})"), WRAP("invalid type: map, expected a string"),
                     false}));

// Each test gets a fresh app handle over a new app_state, so no state carries over from one test
// to the next.
struct table_fixture : ::testing::Test {
    shell::app_handle app{std::make_shared<shell::app_state>()};

    // handled is what command_table returned. answer stays empty unless the responder was called,
    // which tells "never answered" apart from an answer with ok false.
    struct outcome {
        bool handled = false;
        std::optional<std::pair<bool, nlohmann::json>> answer;
    };

    outcome call(const std::string& command, shell::call_payload payload) {
        outcome result;
        shell::invoke_call invoke{command, std::move(payload),
                                  shell::call_responder([&](bool ok, const nlohmann::json& value) {
                                      result.answer.emplace(ok, value);
                                  }),
                                  {}};
        result.handled = command_table(invoke, app);
        return result;
    }
};

TEST_F(table_fixture, NamesMatchExactly) {
    // Names that differ from a real one only by case, a trailing space, a dash or a shortening,
    // plus the empty name, all go unhandled and unanswered.
    for (const char* name : {"Download_dir", "DOWNLOAD_DIR", "download_dir ", "open-download", "download", ""}) {
        const auto result = call(name, nlohmann::json::object());
        EXPECT_FALSE(result.handled) << name;
        EXPECT_FALSE(result.answer) << name;
    }
}

TEST_F(table_fixture, DownloadDirIgnoresItsPayload) {
    ::setenv("HOME", "/home/tester", 1);
    // An empty object, a wrong-typed name, JSON null and raw bytes all give the same successful
    // answer, so the payload is never decoded for this command.
    for (const auto& payload : {json("{}"), json(R"({"name": 5})"), json("null"), shell::call_payload{shell::raw_bytes{1}}}) {
        const auto result = call("download_dir", payload);
        EXPECT_TRUE(result.handled);
        ASSERT_TRUE(result.answer);
        EXPECT_TRUE(result.answer->first);
        EXPECT_EQ(result.answer->second, "/home/tester/Downloads");
    }
}

TEST_F(table_fixture, AnArgumentErrorIsAnsweredAndTheCommandDoesNotRun) {
    for (const char* command : {"open_download", "reveal_download"}) {
        // A name of 5 is handled, because the table knows the command, but it is answered with ok
        // false and the wrapped type error.
        const auto result = call(command, json(R"({"name": 5})"));
        EXPECT_TRUE(result.handled);
        ASSERT_TRUE(result.answer);
        EXPECT_FALSE(result.answer->first);
        EXPECT_EQ(result.answer->second, std::string("invalid args `name` for command `") + command +
                                             "`: invalid type: integer `5`, expected a string");
    }
}

}  // namespace
}  // namespace brindlewick
