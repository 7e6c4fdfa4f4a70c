#pragma once
// The system opener: hands URLs and files to the desktop's default handler.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "brindlewick/shell/result.hpp"

namespace brindlewick::shell {

struct opener_options {
    // Inject the page script that hands qualifying link clicks to the opener.
    bool link_click_script = false;
};

class system_opener {
public:
    virtual ~system_opener() = default;

    // Starts the default handler for a URL or a file path and returns as soon
    // as it has started, without waiting for it.
    virtual result<void> open_detached(std::string_view target) const = 0;

    // Shows the file selected in the file manager; the outcome is not observed.
    virtual result<void> reveal_in_file_manager(const std::filesystem::path& file) const = 0;

    virtual const opener_options& options() const = 0;
};

// The facility registered under this name.
inline constexpr std::string_view opener_facility_name = "opener";

// Made by the platform backend.
std::shared_ptr<system_opener> make_system_opener(opener_options options);

}  // namespace brindlewick::shell
