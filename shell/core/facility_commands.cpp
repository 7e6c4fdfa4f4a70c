#include "core/facility_commands.hpp"

#include "core/opener_commands.hpp"

namespace brindlewick::shell {

// The opener facility is registered under "opener"; its page-callable
// commands are keyed "plugin:opener|NAME". Only opening a URL is offered to
// pages: opening paths and revealing files stay the host's own operations.
facility_commands registered_facility_commands(const std::shared_ptr<const system_opener>& opener) {
    facility_commands commands;
    if (opener) commands.emplace(std::string(open_url_key), open_url_command(opener));
    return commands;
}

}  // namespace brindlewick::shell
