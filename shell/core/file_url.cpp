/*
 * Makes the file URL of an item's canonical path.
 */
#include "core/file_url.hpp"

#include <boost/url/url.hpp>

#include <system_error>

#include "brindlewick/shell/paths.hpp"
#include "core/os_error.hpp"

namespace brindlewick::shell {

result<std::string> canonical_file_url(const std::filesystem::path& item) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(item, error);
    if (error) return fail(os_error_text(error.value()));
    boost::urls::url url("file://");
    // boost::urls builds the URL so that characters a URL path may not hold are percent-encoded.
    url.set_path(path_text(canonical));  // percent-encodes what a path may not hold
    return std::string(url.buffer());
}

}  // namespace brindlewick::shell
