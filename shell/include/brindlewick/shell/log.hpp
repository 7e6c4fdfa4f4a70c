#pragma once
// The logging facade. No logger is installed by default and the maximum
// level is off, so records are dropped unless a logger is installed.

#include <functional>
#include <string_view>

namespace brindlewick::shell::log {

enum class level { off = 0, error, warn, info, debug, trace };

using sink = std::function<void(level, std::string_view target, std::string_view message)>;

// Installs a logger and the most detailed level it receives.
void install(sink logger, level max_level);
level max_level();
bool enabled(level record_level);
void emit(level record_level, std::string_view target, std::string_view message);

}  // namespace brindlewick::shell::log
