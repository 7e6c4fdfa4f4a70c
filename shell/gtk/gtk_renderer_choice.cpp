#include "gtk/gtk_renderer_choice.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <glib.h>

namespace brindlewick::shell::gtk {
namespace {

// A DRM render node that this process can open means a GPU that GL can use.
bool has_hardware_gpu() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
        const int node = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
        if (node >= 0) {
            close(node);
            return true;
        }
    }
    return false;
}

}  // namespace

void choose_renderers() {
    if (has_hardware_gpu()) return;
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace brindlewick::shell::gtk
