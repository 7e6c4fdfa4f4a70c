/*
 * Builds the application context from the embedded documents: the parsed app document, the default
 * window icon, the grant resolved from the capability document, and the content.
 */
#include <stdexcept>
#include <string>

#include "brindlewick/shell/context.hpp"
#include "core/capability.hpp"
#include "core/config_document.hpp"

namespace brindlewick::shell {

app_context build_app_context(const embedded_documents& documents) {
    auto document = parse_app_document(documents.app_config);
    // The icon must hold exactly side × side × 4 bytes; any other size throws before any context
    // is built.
    if (documents.icon_rgba.size() != window_icon::side * window_icon::side * 4)
        throw std::runtime_error("the default window icon holds " + std::to_string(documents.icon_rgba.size()) +
                                 " bytes, expected 4096");
    app_context context;
    context.config = std::move(document.config);
    context.package = std::move(document.package);
    context.default_window_icon.rgba.assign(documents.icon_rgba.begin(), documents.icon_rgba.end());
    context.grant = resolve_access_grant(documents.capability);
    context.content = documents.content;
    return context;
}

}  // namespace brindlewick::shell
