#include <cstdlib>
#include <cstdio>

#include <fmt/format.h>

#include "brindlewick/shell/log.hpp"
#include "program.hpp"

namespace brindlewick {

// Nothing opens inside the application: the address goes to the desktop's
// default handler, whatever its scheme, and the page stays where it is.
shell::new_window_answer new_window_policy(const shell::app_handle& app, shell::new_window_request request) {
    const auto* opener = app.opener();
    if (!opener) {
        // Start-up registers the opener before any window exists.
        std::fputs("the system opener is not registered\n", stderr);
        std::abort();
    }
    auto opened = opener->open_detached(request.url);
    if (!opened && shell::log::enabled(shell::log::level::error))
        shell::log::emit(shell::log::level::error, "app_lib",
                         fmt::format("не удалось открыть {} во внешнем браузере: {}", request.url, opened.error()));
    return shell::new_window_answer::deny;
}

}  // namespace brindlewick
