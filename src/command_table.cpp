#include "program.hpp"

namespace brindlewick {

bool command_table(shell::invoke_call&, const shell::app_handle&) { return false; }

}  // namespace brindlewick
