#pragma once
// The resolved access grant: which command keys are admitted for which caller.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brindlewick::shell {

// A URL pattern compiled from the capability document. Each component is a
// pattern of literal text and "*" wildcards; an empty port admits only an
// address without an explicit (non-default) port.
struct origin_pattern {
    std::string protocol;
    std::string username = "*";
    std::string password = "*";
    std::string hostname;
    std::string port;
    std::string pathname = "*";
    std::string search = "*";
    std::string hash = "*";
    bool operator==(const origin_pattern&) const = default;
};

struct url_scope_entry {
    std::string url;                  // glob over the URL's full text
    std::optional<std::string> app;  // application to open with, if named
    bool operator==(const url_scope_entry&) const = default;
};

struct url_scope {
    std::vector<url_scope_entry> allow;
    std::vector<url_scope_entry> deny;
    bool operator==(const url_scope&) const = default;
};

struct command_rule {
    enum class context { local, remote };
    std::string key;
    context caller_context = context::local;
    std::optional<origin_pattern> origin;  // set for remote rules
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    std::shared_ptr<const url_scope> scope;
};

struct access_grant {
    std::map<std::string, std::vector<command_rule>, std::less<>> allowed;
    std::map<std::string, std::vector<command_rule>, std::less<>> denied;
    bool app_rules_present = false;
};

// The page that makes a call: the application's own local content, or a
// remote page whose address is kept for pattern matching.
struct caller {
    enum class kind { local, remote };
    kind type = kind::remote;
    std::string address;

    static caller local_content(std::string address = {}) { return {kind::local, std::move(address)}; }
    static caller remote(std::string address) { return {kind::remote, std::move(address)}; }
    bool is_local() const { return type == kind::local; }
};

}  // namespace brindlewick::shell
