// The media type of locally served bodies: leading bytes first, extension second.

#include <gtest/gtest.h>

#include <string>

#include "core/media_type.hpp"

namespace brindlewick::shell {
namespace {

using namespace std::string_literals;

TEST(MediaType, LeadingBytesDecideBeforeTheExtension) {
    struct row {
        std::string body;
        std::string path;
        std::string expected;
    };
    const row rows[] = {
        {"<!DOCTYPE html><html>", "app.js", "text/html"},
        {"\n\t\f\r <!doctype HTML>", "", "text/html"},
        {"<!DOCTYPE htmlx>", "site.css", "text/css"},  // the signature must end at a space or ">"
        {"<p>hello</p>", "data.json", "text/html"},
        {"<pre>", "site.css", "text/css"},
        {"<!-- note -->", "x", "text/html"},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "logo.html", "image/png"},
        {"GIF89a\x01\x00"s, "", "image/gif"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, "x", "image/webp"},
        {"%PDF-1.7", "x", "application/pdf"},
        {"<?xml version=\"1.0\"?>", "x", "text/xml"},
        // Not recognised, or only as plain text: the extension decides.
        {"let x = 1;", "app.js", "text/javascript"},
        {"let x = 1;", "deep/APP.MJS", "text/javascript"},
        {"\xEF\xBB\xBF" "body {}", "site.css", "text/css"},
        {"plain", "notes.txt", "text/plain"},
        {"plain", "data.unknown", "text/html"},
        {"plain", "folder.d/file", "text/html"},
        {"", "", "text/html"},
    };
    for (const auto& [body, path, expected] : rows) {
        SCOPED_TRACE(body + " at " + path);
        EXPECT_EQ(media_type_of(body, path), expected);
    }
}

}  // namespace
}  // namespace brindlewick::shell
