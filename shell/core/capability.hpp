#pragma once
// Resolution of the access capability document into the grant.

#include <string_view>

#include "brindlewick/shell/access.hpp"

namespace brindlewick::shell {

// Throws std::runtime_error naming the defect when the document does not
// parse or uses a pattern that is not supported.
access_grant resolve_access_grant(std::string_view capability_document);

}  // namespace brindlewick::shell
