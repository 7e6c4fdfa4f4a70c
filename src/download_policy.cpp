#include "program.hpp"

namespace brindlewick {

bool download_policy(const shell::webview_ref&, shell::download_event&) { return true; }

}  // namespace brindlewick
