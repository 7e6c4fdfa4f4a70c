#include "content_generator.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <utility>
#include <sstream>
#include <stdexcept>

namespace brindlewick::tools {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word) {
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

bool ends_tag_name(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    char c = text[at];
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Where the start tag that begins at `at` ends (just after its ">"), and
// whether it carries a "src" attribute. Quoted values may contain ">".
std::pair<std::size_t, bool> scan_start_tag(std::string_view html, std::size_t at) {
    bool has_src = false;
    std::size_t i = at + 1;
    while (i < html.size() && !ends_tag_name(html, i)) ++i;  // the tag name
    while (i < html.size()) {
        char c = html[i];
        if (c == '>') return {i + 1, has_src};
        if (c == '"' || c == '\'') {
            auto close = html.find(c, i + 1);
            i = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '=') {
            ++i;
            continue;
        }
        auto name_start = i;
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '=' &&
               html[i] != '>' && html[i] != '/')
            ++i;
        if (i - name_start == 3 && starts_with_nocase(html, name_start, "src")) has_src = true;
    }
    return {html.size(), has_src};
}

std::size_t script_end(std::string_view html, std::size_t from) {
    for (auto at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2))
        if (starts_with_nocase(html, at + 2, "script") && ends_tag_name(html, at + 8)) return at;
    return std::string_view::npos;
}

std::string cpp_string(std::string_view text) {
    std::string literal = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            literal += static_cast<char>(c);
        } else {
            std::array<char, 5> octal{};
            std::snprintf(octal.data(), octal.size(), "\\%03o", c);
            literal += octal.data();
        }
    }
    return literal + "\"";
}

std::string byte_array(std::string_view name, std::string_view bytes) {
    std::string text = "constexpr std::uint8_t " + std::string(name) + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) text += "\n   ";
        std::array<char, 6> hex{};
        std::snprintf(hex.data(), hex.size(), " 0x%02x", static_cast<unsigned char>(bytes[i]));
        text += hex.data();
        text += ',';
    }
    return text + "\n};\n";
}

}  // namespace

void check_service_origin(std::string_view origin) {
    auto refuse = [&] {
        throw std::runtime_error("the service origin must look like https://host[:port], not '" + std::string(origin) +
                                 "'");
    };
    constexpr std::string_view scheme = "https://";
    if (!origin.starts_with(scheme)) refuse();
    auto rest = origin.substr(scheme.size());
    auto colon = rest.find(':');
    auto host = rest.substr(0, colon);
    auto is_alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (host.empty() || !is_alnum(host.front()) || !is_alnum(host.back())) refuse();
    for (char c : host)
        if (!is_alnum(c) && c != '.' && c != '-') refuse();
    if (colon != std::string_view::npos) {
        auto port = rest.substr(colon + 1);
        if (port.empty() || port.size() > 5) refuse();
        for (char c : port)
            if (c < '0' || c > '9') refuse();
    }
}

std::vector<content_file> read_content_folder(const fs::path& folder, std::string_view origin) {
    if (!fs::is_directory(folder)) throw std::runtime_error("no local content folder at " + folder.string());
    std::vector<content_file> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        auto bytes = read_bytes(item.path());
        replace_all(bytes, origin_placeholder, origin);
        files.push_back({"/" + item.path().lexically_relative(folder).generic_string(), std::move(bytes)});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return files;
}

std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.substr(at).starts_with("<!--")) {
            auto close = html.find("-->", at + 4);
            if (close == std::string_view::npos) break;
            at = close + 3;
            continue;
        }
        if (!starts_with_nocase(html, at + 1, "script") || !ends_tag_name(html, at + 7)) {
            ++at;
            continue;
        }
        auto [content_start, has_src] = scan_start_tag(html, at);
        auto end = script_end(html, content_start);
        if (end == std::string_view::npos) break;
        if (!has_src) scripts.emplace_back(html.substr(content_start, end - content_start));
        at = end;
    }
    return scripts;
}

std::string script_hash_source(std::string_view script) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_size = 0;
    if (!EVP_Digest(script.data(), script.size(), digest.data(), &digest_size, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> base64{};
    auto length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) +
           "'";
}

std::map<std::string, std::vector<std::string>> script_hashes(const std::vector<content_file>& files) {
    std::map<std::string, std::vector<std::string>> hashes;
    for (const auto& file : files) {
        if (!file.key.ends_with(".html")) continue;
        std::vector<std::string> sources;
        for (const auto& script : inline_scripts(file.bytes)) {
            auto source = script_hash_source(script);
            if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
        }
        if (!sources.empty()) hashes.emplace(file.key, std::move(sources));
    }
    return hashes;
}

std::string brotli_compress(std::string_view bytes) {
    std::string compressed(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = compressed.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(compressed.data())))
        throw std::runtime_error("Brotli compression failed");
    compressed.resize(size);
    return compressed;
}

std::string content_source(const std::vector<content_file>& files,
                           const std::map<std::string, std::vector<std::string>>& hashes) {
    std::string text =
        "// Generated by gen_local_content. Do not edit: it is rebuilt from the local content folder.\n"
        "#include <cstdint>\n\n#include \"brindlewick/shell/local_content.hpp\"\n\n"
        "namespace brindlewick::embedded {\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += byte_array("stored_" + std::to_string(i), brotli_compress(files[i].bytes)) + "\n";
    text += "}  // namespace\n\nshell::local_content local_content() {\n    shell::local_content content;\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        text += "    content.table.push_back({" + cpp_string(files[i].key) + ", stored_" + std::to_string(i) + "});\n";
    for (const auto& [key, sources] : hashes)
        for (const auto& source : sources)
            text += "    content.page_additions[" + cpp_string(key) +
                    "].push_back({shell::policy_addition::kind::script, " + cpp_string(source) + "});\n";
    return text + "    return content;\n}\n\n}  // namespace brindlewick::embedded\n";
}

}  // namespace brindlewick::tools
