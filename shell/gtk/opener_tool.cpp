// Compiled into each program variant, not into the shell library.

#include "gtk_opener_tool.hpp"

#ifndef BRINDLEWICK_OPENER_TOOL
#error "BRINDLEWICK_OPENER_TOOL names the default-handler tool of this program variant"
#endif

namespace brindlewick::shell::gtk {

const char* opener_tool_path() { return BRINDLEWICK_OPENER_TOOL; }

}  // namespace brindlewick::shell::gtk
