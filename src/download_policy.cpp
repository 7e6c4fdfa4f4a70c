#include "brindlewick/shell/download_naming.hpp"
#include "brindlewick/shell/paths.hpp"
#include "program.hpp"

namespace brindlewick {

// Every download lands directly in the Downloads folder under the proposal's
// final name. A proposal outside the folder (a suggested name with a folder
// part, or an absolute one) is pinned there and numbered like any other, so
// that it never lands on a file that already has the name.
bool download_policy(const shell::webview_ref& webview, shell::download_event& event) {
    if (event.type != shell::download_event::kind::requested) return true;
    auto folder = webview.app.downloads_folder();
    if (!folder) return true;
    auto name = shell::file_name_component(event.destination);
    if (!name) return true;
    event.destination = shell::first_free_name(folder.value() / *name);
    return true;
}

}  // namespace brindlewick
