#pragma once
// The program: plain functions that it registers with the window shell.

#include "brindlewick/shell/application.hpp"
#include "brindlewick/shell/bridge.hpp"
#include "brindlewick/shell/context.hpp"

namespace brindlewick {

// Start-up: assembles the application and runs it. Returns only by ending
// the process.
[[noreturn]] void run();

// Builds the context from the documents embedded in this executable.
shell::app_context make_app_context();

// Creates the main window from the first window definition.
shell::result<void> setup_hook(shell::application& app);

// Hands every new-window request to the system's default handler.
shell::new_window_answer new_window_policy(const shell::app_handle& app, shell::new_window_request request);

// Pins downloads to the user's Downloads folder and always allows them.
bool download_policy(const shell::webview_ref& webview, shell::download_event& event);

// The program's page-callable commands.
bool command_table(shell::invoke_call& call, const shell::app_handle& app);

// The Downloads-folder commands.
shell::result<std::string> download_dir(const shell::app_handle& app);
shell::result<void> open_download(const shell::app_handle& app, const std::string& name);
shell::result<void> reveal_download(const shell::app_handle& app, const std::string& name);

}  // namespace brindlewick
