/*
 * Implements the application builder on GTK: the chained setters fill a registrations record, and
 * run moves it with the context into a heap-allocated gtk_app, builds that and hands control to
 * its event loop.
 */
#include <cstdlib>

#include "brindlewick/shell/builder.hpp"
#include "gtk/gtk_application.hpp"

namespace brindlewick::shell {

application_builder application_builder::make_default() { return {}; }

application_builder& application_builder::register_opener(std::shared_ptr<system_opener> opener) {
    m_registrations.opener = std::move(opener);
    return *this;
}

application_builder& application_builder::on_command(command_handler handler) {
    m_registrations.commands = std::move(handler);
    return *this;
}

application_builder& application_builder::setup(setup_hook_function hook) {
    m_registrations.setup_hook = std::move(hook);
    return *this;
}

// This returns only when building fails; on success the process ends inside this call with the
// event loop's exit status.
result<void> application_builder::run(app_context context) && {
    // The application lives until the process exits from the event loop.
    auto* app = new gtk::gtk_app(std::move(context), std::move(m_registrations));
    // On a build failure the application is deleted here, since nothing else owns it, before its
    // error is returned.
    if (auto built = app->build(); !built) {
        delete app;
        return built;
    }
    std::exit(app->run());
}

}  // namespace brindlewick::shell
