#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brindlewick/shell/access.hpp"

namespace brindlewick::shell {

// Whether a URL, opened with the named application if any, lies inside a
// scope: at least one allowed entry matches and no denied entry does. An
// entry's URL pattern is a glob over the URL's whole text, case-sensitive, in
// which "*" also matches "/"; an entry matches a named application only when
// it names the same one.
bool url_scope_admits(const url_scope& scope, std::string_view url, const std::optional<std::string>& app);

}  // namespace brindlewick::shell
