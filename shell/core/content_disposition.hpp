#pragma once

#include <string_view>

namespace brindlewick::shell {

// True when a Content-Disposition header value asks for the response to be
// saved rather than shown: its disposition type is "attachment", in any
// letter case.
bool is_attachment_disposition(std::string_view header_value);

}  // namespace brindlewick::shell
