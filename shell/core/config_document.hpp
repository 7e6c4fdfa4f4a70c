#pragma once
// Parsing of the embedded application document into configuration records.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "brindlewick/shell/config.hpp"

namespace brindlewick::shell {

struct app_document {
    app_config config;
    package_info package;
};

// Throws std::runtime_error naming the defect: a document that does not
// parse, an unknown setting, a value of the wrong type, a URL or version that
// does not parse.
app_document parse_app_document(std::string_view text);

// One window definition; fields left out keep their documented defaults.
window_definition parse_window_definition(const nlohmann::json& object, const std::string& where);

}  // namespace brindlewick::shell
