#include "core/capability.hpp"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace brindlewick::shell {

access_grant resolve_access_grant(std::string_view capability_document) {
    try {
        const auto document = nlohmann::json::parse(capability_document);
        (void)document;
    } catch (const nlohmann::json::parse_error& error) {
        throw std::runtime_error(std::string("the access capability does not parse: ") + error.what());
    }
    return {};
}

}  // namespace brindlewick::shell
