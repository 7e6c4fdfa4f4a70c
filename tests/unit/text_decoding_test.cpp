// Percent-decoding and UTF-8 repair of request paths and page text.

#include <gtest/gtest.h>

#include <string>

#include "core/text_decoding.hpp"

namespace brindlewick::shell {
namespace {

constexpr const char* fffd = "\xEF\xBF\xBD";

TEST(TextDecoding, InvalidUtf8BecomesReplacementCharacters) {
    const std::string r = fffd;
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"Кронвиль \xF0\x9F\x98\x80", "Кронвиль \xF0\x9F\x98\x80"},
        {"\xC0\xAF", r + r},                   // overlong form of "/"
        {"\xE0\x80\xAF", r + r + r},           // overlong, three bytes
        {"\xED\xA0\x80", r + r + r},           // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},   // beyond U+10FFFF
        {"\xE2\x82", r},                       // truncated at the end
        {"\xE2\x82" "A", r + "A"},             // cut short by an ASCII byte
        {"\xFF" "a\x80", r + "a" + r},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(to_valid_utf8(bytes), text);
    }
}

TEST(TextDecoding, PercentDecodingLeavesMalformedEscapesAlone) {
    EXPECT_EQ(percent_decode("%41%62c"), "Abc");
    EXPECT_EQ(percent_decode("%e2%84%96%20"), "\xE2\x84\x96 ");
    EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
    EXPECT_EQ(percent_decode("%2541"), "%41");  // decoded once only
}

}  // namespace
}  // namespace brindlewick::shell
