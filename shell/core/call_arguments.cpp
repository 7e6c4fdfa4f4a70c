// Decoding of a command's string argument from the call's payload, with the
// texts that the page receives when it is missing or of another type.

#include <fmt/format.h>

#include "brindlewick/shell/call_arguments.hpp"

namespace brindlewick::shell {
namespace {

// The JSON reader's standard wording for a value of an unexpected type.
std::string describe(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: {
            auto text = fmt::format("{}", value.get<double>());
            // A float keeps its fraction in this wording, even when it is zero.
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            return fmt::format("floating point `{}`", text);
        }
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        case nlohmann::json::value_t::string: return fmt::format("string {}", value.dump());
        default: return "bytes";
    }
}

result<std::string> read_string(std::string_view command, std::string_view key,
                                       const call_payload& payload) {
    const auto* json = std::get_if<nlohmann::json>(&payload);
    if (!json)
        return fail(
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key));
    // A payload that is not an object has no members.
    const auto member = json->is_object() ? json->find(key) : json->end();
    if (!json->is_object() || member == json->end())
        return fail(fmt::format("command {} missing required key {}", command, key));
    if (!member->is_string()) return fail(fmt::format("invalid type: {}, expected a string", describe(*member)));
    return member->get<std::string>();
}

}  // namespace

result<std::string> string_argument(std::string_view command, std::string_view key,
                                           const call_payload& payload) {
    auto value = read_string(command, key, payload);
    if (!value) return fail(fmt::format("invalid args `{}` for command `{}`: {}", key, command, value.error()));
    return value;
}

result<std::optional<std::string>> optional_string_argument(std::string_view command, std::string_view key,
                                                            const call_payload& payload) {
    const auto* json = std::get_if<nlohmann::json>(&payload);
    const bool absent = json && (!json->is_object() || !json->contains(key) || json->at(key).is_null());
    if (absent) return std::optional<std::string>();
    auto value = string_argument(command, key, payload);
    if (!value) return std::move(value).take_error();
    return std::optional<std::string>(std::move(value).value());
}

}  // namespace brindlewick::shell
