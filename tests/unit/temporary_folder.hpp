#pragma once
// Small file-system fixtures for the unit tests: a folder that is removed
// afterwards, and a HOME that is restored afterwards.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace brindlewick::testing {

class temporary_folder {
public:
    temporary_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brindlewick-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        m_path = std::filesystem::canonical(pattern);
    }
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;
    ~temporary_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const { return m_path; }

    // Writes a file (and the folders above it) under the folder.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content = "") const {
        auto file = m_path / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

private:
    std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets or unsets HOME for the life of the object.
class home_override {
public:
    explicit home_override(const std::optional<std::string>& value) {
        if (const char* previous = ::getenv("HOME")) m_previous = previous;
        if (value)
            ::setenv("HOME", value->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    home_override(const home_override&) = delete;
    home_override& operator=(const home_override&) = delete;
    ~home_override() {
        if (m_previous)
            ::setenv("HOME", m_previous->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::optional<std::string> m_previous;
};

}  // namespace brindlewick::testing
