#pragma once
// The desktop's default-handler tool. Each program variant compiles
// opener_tool.cpp with its own BRINDLEWICK_OPENER_TOOL, so a test variant can
// name a recorder or a tool that does not exist without a switch in the code.

namespace brindlewick::shell::gtk {

const char* opener_tool_path();

}  // namespace brindlewick::shell::gtk
