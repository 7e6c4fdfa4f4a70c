/*
 * Reads typed values out of one JSON object into targets, and rejects keys it was never asked
 * about. Each accessor goes through member(), which records the key as known. The destructor then
 * reports the first remaining key as an unknown setting. A reader must therefore be kept until
 * every key of its object has been looked up.
 */
#include "core/json_reader.hpp"

#include <exception>

namespace brindlewick::shell {

json_reader::json_reader(const nlohmann::json& object, std::string where)
    : m_object(object), m_where(std::move(where)) {
    // A non-object is refused at construction, so the accessors can always call find.
    if (!m_object.is_object()) throw std::runtime_error(m_where + ": expected an object");
}

// Unknown keys are reported when the reader is done with the object, so that
// a misspelt setting is an error rather than a silently ignored default.
json_reader::~json_reader() noexcept(false) {
    // Throwing while another exception is unwinding would call std::terminate. The unknown-key
    // check is therefore skipped when an error is already in flight.
    if (std::uncaught_exceptions() > 0) return;
    for (const auto& [key, value] : m_object.items())
        if (!m_known.contains(key)) defect(key, "unknown setting");
}

void json_reader::defect(const std::string& key, const std::string& what) const {
    throw std::runtime_error(path(key) + ": " + what);
}

const nlohmann::json* json_reader::member(const char* key) {
    // The key is marked known even when it is absent, so looking it up is enough to accept it.
    m_known.insert(key);
    const auto found = m_object.find(key);
    return found == m_object.end() ? nullptr : &*found;
}

// The plain overloads reject null as a wrong type. The std::optional overloads treat null like
// absence and leave the target untouched.
void json_reader::text(const char* key, std::string& target) {
    if (const auto* value = member(key)) {
        if (!value->is_string()) defect(key, "expected a string");
        target = value->get<std::string>();
    }
}

void json_reader::text(const char* key, std::optional<std::string>& target) {
    if (const auto* value = member(key); value && !value->is_null()) {
        if (!value->is_string()) defect(key, "expected a string or null");
        target = value->get<std::string>();
    }
}

void json_reader::flag(const char* key, bool& target) {
    if (const auto* value = member(key)) {
        if (!value->is_boolean()) defect(key, "expected true or false");
        target = value->get<bool>();
    }
}

void json_reader::flag(const char* key, std::optional<bool>& target) {
    if (const auto* value = member(key); value && !value->is_null()) {
        if (!value->is_boolean()) defect(key, "expected true, false or null");
        target = value->get<bool>();
    }
}

void json_reader::number(const char* key, double& target) {
    if (const auto* value = member(key)) {
        if (!value->is_number()) defect(key, "expected a number");
        target = value->get<double>();
    }
}

void json_reader::number(const char* key, std::optional<double>& target) {
    if (const auto* value = member(key); value && !value->is_null()) {
        if (!value->is_number()) defect(key, "expected a number or null");
        target = value->get<double>();
    }
}

void json_reader::texts(const char* key, std::vector<std::string>& target) {
    if (const auto* value = member(key)) {
        if (!value->is_array()) defect(key, "expected a list of strings");
        // A present list replaces the target instead of extending it. The target is cleared even
        // when an entry then throws.
        target.clear();
        for (const auto& item : *value) {
            if (!item.is_string()) defect(key, "expected a list of strings");
            target.push_back(item.get<std::string>());
        }
    }
}

}  // namespace brindlewick::shell
