#pragma once
// A page call as it reaches a command handler, and the way to answer it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "brindlewick/shell/access.hpp"

namespace brindlewick::shell {

using raw_bytes = std::vector<std::uint8_t>;
using call_payload = std::variant<nlohmann::json, raw_bytes>;

// Sends the answer of one call. The bridge guarantees that a call is answered
// at most once: later answers are ignored. Any thread may answer; the
// platform carries the answer to the page on its main thread.
class call_responder {
public:
    using send_function = std::function<void(bool success, const nlohmann::json& value)>;
    explicit call_responder(send_function send);

    void resolve(const nlohmann::json& value);
    void reject(const nlohmann::json& value);
    bool answered() const;

private:
    struct state;
    std::shared_ptr<state> m_state;
};

struct invoke_call {
    std::string command;
    call_payload payload;
    call_responder responder;
    // The rules that admitted the call, for commands that consult their
    // scope; empty when the call was not tested. They point into the grant,
    // which lives as long as the application.
    std::vector<const command_rule*> admitted_by;
};

// The program's handler of page calls to its own commands: answers every call
// it handles exactly once and returns false for names it does not know.
class app_handle;
using command_handler = std::function<bool(invoke_call& call, const app_handle& app)>;

// A page-callable command of a registered facility, under its full key
// ("plugin:" family "|" command). It answers the call exactly once.
using facility_command = std::function<void(invoke_call& call, const app_handle& app)>;
using facility_commands = std::map<std::string, facility_command, std::less<>>;

}  // namespace brindlewick::shell
