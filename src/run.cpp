/*
 * Start-up registers the system opener, the command table and the setup hook with a builder,
 * builds the context on a thread with a large stack, then runs the application. Each way out
 * prints to standard error and ends the process with status 101.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "brindlewick/shell/builder.hpp"
#include "program.hpp"

namespace brindlewick {
namespace {

// 8 × 1024 × 1024 = 8388608 bytes.
constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

[[noreturn]] void fail_start_up(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(101);
}

// Constructs the context on a thread of its own with an 8 MiB stack. The
// join hands the context over, so no lock guards it.
shell::app_context construct_context() {
    std::optional<shell::app_context> context;
    std::string context_error;
    auto started = shell::run_on_thread_with_stack(context_stack_bytes, [&] {
        try {
            // The exception is caught inside the thread so it never crosses it; only its message
            // reaches the caller.
            context = make_app_context();
        } catch (const std::exception& error) {
            context_error = error.what();
        }
    });
    if (!started) fail_start_up("unable to create thread with 8MiB stack: " + started.error());
    // Empty after a successful start means make_app_context threw.
    if (!context) {
        std::fprintf(stderr, "thread 'app-context' failed: %s\n", context_error.c_str());
        fail_start_up("the generated application context failed during its creation");
    }
    return std::move(*context);
}

}  // namespace

void run() {
    auto builder = shell::application_builder::make_default();
    builder.register_opener(shell::make_system_opener({.link_click_script = true}));
    builder.on_command(command_table);
    builder.setup(setup_hook);
    auto context = construct_context();
    // Any return from run counts as failure and ends the process.
    auto outcome = std::move(builder).run(std::move(context));
    fail_start_up("error while running the application: " + outcome.error());
}

}  // namespace brindlewick
