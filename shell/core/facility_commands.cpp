#include "core/facility_commands.hpp"

namespace brindlewick::shell {

// The opener facility is registered under "opener"; its page-callable
// commands are keyed "plugin:opener|NAME". It offers none of them yet, so
// an admitted "plugin:opener|open_url" is answered as not found.
facility_commands registered_facility_commands(const std::shared_ptr<const system_opener>&) { return {}; }

}  // namespace brindlewick::shell
