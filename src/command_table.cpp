// The program's page-callable commands: names compared exactly, arguments
// decoded, results and error texts carried to the page as JSON.

#include "brindlewick/shell/call_arguments.hpp"
#include "program.hpp"

namespace brindlewick {
namespace {

// A success resolves the page's call with the text; a failure rejects it with the failure's text.
void answer(shell::call_responder& responder, const shell::result<std::string>& outcome) {
    if (outcome) responder.resolve(outcome.value());
    else responder.reject(outcome.error());
}

// A void success resolves with null, so the page still learns that the command finished.
void answer(shell::call_responder& responder, const shell::result<void>& outcome) {
    if (outcome) responder.resolve(nullptr);
    else responder.reject(outcome.error());
}

using file_command = shell::result<void> (*)(const shell::app_handle&, const std::string&);

// When the "name" argument cannot be decoded, the call is rejected with that text and the command
// never runs.
void run_with_name(shell::invoke_call& call, const shell::app_handle& app, file_command command) {
    auto name = shell::string_argument(call.command, "name", call.payload);
    if (!name) {
        call.responder.reject(name.error());
        return;
    }
    answer(call.responder, command(app, name.value()));
}

}  // namespace

// True when the name matched one of the three commands and the call was answered; false means it
// matched none and the call was left unanswered.
bool command_table(shell::invoke_call& call, const shell::app_handle& app) {
    if (call.command == "download_dir") {
        answer(call.responder, download_dir(app));
        return true;
    }
    if (call.command == "open_download") {
        run_with_name(call, app, open_download);
        return true;
    }
    if (call.command == "reveal_download") {
        run_with_name(call, app, reveal_download);
        return true;
    }
    return false;
}

}  // namespace brindlewick
