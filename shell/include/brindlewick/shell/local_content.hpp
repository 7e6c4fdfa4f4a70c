#pragma once
// The local content embedded in the executable: Brotli-compressed files under
// absolute keys, and the policy sources added when an HTML page is served.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindlewick::shell {

struct content_entry {
    std::string key;                           // "/" + path inside the folder
    std::span<const std::uint8_t> compressed;  // Brotli stream, static storage
};

struct policy_addition {
    enum class kind { script, style };
    kind type = kind::script;
    std::string source;  // one complete source expression, e.g. 'sha256-…'
    bool operator==(const policy_addition&) const = default;
};

// Words that stand, in stored pages, where a fresh nonce goes in every
// response. They only have to be unlikely in ordinary page text.
inline constexpr std::string_view script_nonce_token = "__brindlewick_script_nonce__";
inline constexpr std::string_view style_nonce_token = "__brindlewick_style_nonce__";

struct local_content {
    std::vector<content_entry> table;
    std::vector<policy_addition> global_additions;
    std::map<std::string, std::vector<policy_addition>, std::less<>> page_additions;
};

}  // namespace brindlewick::shell
