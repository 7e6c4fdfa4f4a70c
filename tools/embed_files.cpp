// Build-time generator: writes a C++ source that holds files as byte arrays.
//
//   embed_files OUTPUT.cpp NAMESPACE SYMBOL=FILE [SYMBOL=FILE ...]
//
// For each pair the source defines, in NAMESPACE,
//   std::span<const std::uint8_t> SYMBOL();
// The arrays are written as numbers, so any bytes embed safely.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_array(std::ostream& out, const std::string& symbol, const std::vector<unsigned char>& bytes) {
    // One extra zero byte keeps the array non-empty and text NUL-terminated.
    out << "alignas(16) const std::uint8_t " << symbol << "_data[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 24 == 0) out << "\n    ";
        out << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "0};\n";
    out << "}  // namespace\n\n";
    out << "std::span<const std::uint8_t> " << symbol << "() { return {" << symbol << "_data, " << bytes.size()
        << "}; }\n\nnamespace {\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: embed_files OUTPUT.cpp NAMESPACE SYMBOL=FILE...\n";
        return 2;
    }
    try {
        std::ostringstream out;
        out << "// Generated at build time by embed_files. Do not edit.\n"
            << "#include <cstdint>\n#include <span>\n\nnamespace " << argv[2] << " {\nnamespace {\n";
        for (int i = 3; i < argc; ++i) {
            const std::string pair = argv[i];
            const auto equals = pair.find('=');
            if (equals == std::string::npos || equals == 0) throw std::runtime_error("expected SYMBOL=FILE: " + pair);
            write_array(out, pair.substr(0, equals), read_file(pair.substr(equals + 1)));
        }
        out << "}  // namespace\n}  // namespace " << argv[2] << "\n";
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "embed_files: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
