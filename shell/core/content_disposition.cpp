/*
 * Decides whether a Content-Disposition value names the attachment type, ignoring letter case.
 */
#include "core/content_disposition.hpp"

#include <algorithm>
#include <cctype>

namespace brindlewick::shell {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool is_attachment_disposition(std::string_view header_value) {
    constexpr std::string_view attachment = "attachment";
    // Only the text before the first ";", trimmed of spaces and tabs, is compared. "Attachment;
    // filename=a" matches; "attachments" and an empty value do not, because the lengths differ.
    const auto type = trimmed(header_value.substr(0, header_value.find(';')));
    return std::equal(type.begin(), type.end(), attachment.begin(), attachment.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

}  // namespace brindlewick::shell
