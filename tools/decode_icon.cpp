// Build-time generator: decodes a PNG into raw RGBA pixels (rows top to
// bottom, four bytes a pixel) and checks its size.
//
//   decode_icon INPUT.png WIDTH HEIGHT OUTPUT.rgba

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: decode_icon INPUT.png WIDTH HEIGHT OUTPUT.rgba\n";
        return 2;
    }
    // atoi gives 0 for text that is not a number; these sizes are only used to check the decoded
    // image's own size below.
    const int want_width = std::atoi(argv[2]);
    const int want_height = std::atoi(argv[3]);
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!loaded) {
        std::cerr << "decode_icon: " << argv[1] << ": " << error->message << '\n';
        g_error_free(error);
        return 1;
    }
    // Returns a new pixbuf with four channels whether or not the file had alpha; FALSE means no
    // colour is made transparent, so the loaded pixbuf can be released.
    GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (width != want_width || height != want_height) {
        std::cerr << "decode_icon: " << argv[1] << " is " << width << "x" << height << ", expected " << want_width
                  << "x" << want_height << '\n';
        g_object_unref(pixbuf);
        return 1;
    }
    // Rows may be padded past width*4 bytes, so each row starts at row*stride and only width*4
    // bytes are written; e.g. width 30 gives 120 bytes a row even if the stride is 128.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    for (int row = 0; row < height; ++row)
        out.write(reinterpret_cast<const char*>(pixels + static_cast<std::ptrdiff_t>(row) * stride), width * 4);
    g_object_unref(pixbuf);
    // Checked once after all writes, so a failed open or any failed write ends with status 1.
    if (!out) {
        std::cerr << "decode_icon: cannot write " << argv[4] << '\n';
        return 1;
    }
    return 0;
}
