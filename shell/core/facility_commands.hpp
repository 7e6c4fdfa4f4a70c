#pragma once
// The page-callable commands that the registered facilities offer, under
// their full keys. A "plugin:" call that the grant admits but that no entry
// here offers is answered "Command {} not found".

#include <memory>

#include "brindlewick/shell/bridge.hpp"
#include "brindlewick/shell/opener.hpp"

namespace brindlewick::shell {

facility_commands registered_facility_commands(const std::shared_ptr<const system_opener>& opener);

}  // namespace brindlewick::shell
