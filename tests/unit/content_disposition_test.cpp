// Which responses are saved as attachments.

#include <gtest/gtest.h>

#include "core/content_disposition.hpp"

namespace brindlewick::shell {
namespace {

TEST(ContentDisposition, OnlyTheAttachmentTypeAsksForSaving) {
    // The type must be the whole first token, matched case-insensitively, with leading spaces or
    // tabs and a space before ";" allowed. "attachments" fails, a filename of "attachment" inside
    // an inline value does not count, and the empty value is not an attachment.
    const std::pair<const char*, bool> cases[] = {
        {"attachment", true},
        {"attachment; filename=\"report.pdf\"", true},
        {"ATTACHMENT;filename=report.pdf", true},
        {" \tattachment ; filename*=UTF-8''%D0%BE.pdf", true},
        {"inline", false},
        {"inline; filename=\"attachment\"", false},
        {"attachments", false},
        {"", false},
    };
    for (const auto& [value, saved] : cases) EXPECT_EQ(is_attachment_disposition(value), saved) << value;
}

}  // namespace
}  // namespace brindlewick::shell
