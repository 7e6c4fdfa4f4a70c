#pragma once
// Operating-system failures as the text that pages and users see.

#include <string>

namespace brindlewick::shell {

// "{description} (os error {code})", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace brindlewick::shell
