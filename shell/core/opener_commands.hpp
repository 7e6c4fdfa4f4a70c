#pragma once
// The opener facility's page-callable command "plugin:opener|open_url".

#include <memory>

#include "brindlewick/shell/bridge.hpp"
#include "brindlewick/shell/opener.hpp"

namespace brindlewick::shell {

inline constexpr std::string_view open_url_key = "plugin:opener|open_url";

// Opens an admitted URL with the desktop's default handler when the scope of
// the rule that admitted the call allows it. The handler is started on a
// worker thread; the call is answered once it has started.
facility_command open_url_command(std::shared_ptr<const system_opener> opener);

// The text of a refusal by the scope.
std::string not_allowed_to_open_text(std::string_view url, const std::optional<std::string>& app);

}  // namespace brindlewick::shell
