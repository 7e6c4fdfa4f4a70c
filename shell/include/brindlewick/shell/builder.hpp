#pragma once
// Assembling and running the application.

#include <functional>
#include <memory>

#include "brindlewick/shell/application.hpp"
#include "brindlewick/shell/bridge.hpp"
#include "brindlewick/shell/context.hpp"
#include "brindlewick/shell/opener.hpp"
#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

using setup_hook_function = std::function<result<void>(application& app)>;

class application_builder {
public:
    static application_builder make_default();

    application_builder& register_opener(std::shared_ptr<system_opener> opener);
    application_builder& on_command(command_handler handler);
    application_builder& setup(setup_hook_function hook);

    // Builds the application and runs its event loop on the calling (main)
    // thread. It returns only when building fails; otherwise the process ends
    // from inside the event loop: status 0 once the last window has closed.
    result<void> run(app_context context) &&;

    struct registrations {
        std::shared_ptr<system_opener> opener;
        command_handler commands;
        setup_hook_function setup_hook;
    };

private:
    registrations m_registrations;
};

// Runs work on a new thread with the given stack size and joins it. Fails
// with the operating system's error details when the thread cannot start.
result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace brindlewick::shell
