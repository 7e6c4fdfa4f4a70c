/*
 * Finds the user's Downloads folder under the home directory, which comes from HOME or, when that
 * is unset or empty, from the user database.
 */
#include "brindlewick/shell/downloads_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace brindlewick::shell {
namespace {

std::string home_from_user_database() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when it suggests no size, so 16384 is used instead. The buffer doubles
    // each time getpwuid_r answers ERANGE.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found || !found->pw_dir) return {};
    return found->pw_dir;
}

}  // namespace

result<std::filesystem::path> locate_downloads_folder() {
    std::string home;
    if (const char* from_environment = std::getenv("HOME"); from_environment && *from_environment)
        home = from_environment;
    else
        home = home_from_user_database();
    if (home.empty()) return fail("unknown path");
    // The folder is returned without checking that it exists.
    return std::filesystem::path(home) / "Downloads";
}

}  // namespace brindlewick::shell
