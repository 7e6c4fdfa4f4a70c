#pragma once
// Strict reading of a JSON object into a record: every key must be known,
// every value of the expected type; defects throw with the key's full path.

#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace brindlewick::shell {

class json_reader {
public:
    json_reader(const nlohmann::json& object, std::string where);
    ~json_reader() noexcept(false);

    // Each reader leaves the target unchanged when the key is absent.
    void text(const char* key, std::string& target);
    void text(const char* key, std::optional<std::string>& target);
    void flag(const char* key, bool& target);
    void flag(const char* key, std::optional<bool>& target);
    void number(const char* key, double& target);
    void number(const char* key, std::optional<double>& target);
    void texts(const char* key, std::vector<std::string>& target);

    // The raw member, or null when absent; marks the key as known.
    const nlohmann::json* member(const char* key);
    std::string path(const std::string& key) const { return m_where + "." + key; }

    [[noreturn]] void defect(const std::string& key, const std::string& what) const;

private:
    const nlohmann::json& m_object;
    std::string m_where;
    std::set<std::string> m_known;
};

}  // namespace brindlewick::shell
