#pragma once
// Resolution of the access capability document into the grant.

#include <span>
#include <string_view>

#include "brindlewick/shell/access.hpp"

namespace brindlewick::shell {

// Throws std::runtime_error naming the defect when the document does not
// parse, names an unknown setting, set or caller, or uses a pattern that is
// not supported.
access_grant resolve_access_grant(std::string_view capability_document);

// The window shell's own page-callable commands admitted by the set
// "core:default", as full keys ("plugin:app|version").
std::span<const std::string_view> core_default_set();

}  // namespace brindlewick::shell
