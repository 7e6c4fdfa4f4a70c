/*
 * Builds the application's persistent WebKit network session. Its data and cache folders are the
 * user's data and cache folders joined with the identifier. Once the session exists, its cookie
 * manager is pointed at an SQLite file in that data folder.
 */
#include "gtk/gtk_website_data.hpp"

#include "gtk/gobject_ptr.hpp"

namespace brindlewick::shell::gtk {

namespace {

void keep_cookies(WebKitNetworkSession* session) {
    auto* data = webkit_network_session_get_website_data_manager(session);
    const char* base = webkit_website_data_manager_get_base_data_directory(data);
    if (!base) return;  // an ephemeral session has nothing to keep
    // Cookies go to cookies.sqlite beside the session's other website data, so they survive a
    // restart.
    g_string_ptr path(g_build_filename(base, "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), path.get(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

WebKitNetworkSession* make_persistent_session(const std::string& identifier) {
    g_string_ptr data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    g_string_ptr cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
    auto* session = webkit_network_session_new(data.get(), cache.get());
    keep_cookies(session);
    return session;
}

}  // namespace brindlewick::shell::gtk
