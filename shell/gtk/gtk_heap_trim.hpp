#pragma once

#include <webkit/webkit.h>

namespace brindlewick::shell::gtk {

// Returns to the system, shortly after each load of the web view has
// finished, the heap memory that showing the page needed only for a moment:
// the first frames pass through several window-sized buffers, and what the
// allocator keeps of them afterwards would otherwise stay with the process.
void trim_heap_after_loads(WebKitWebView* webview);

}  // namespace brindlewick::shell::gtk
