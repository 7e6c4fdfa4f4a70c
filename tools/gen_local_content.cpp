// gen_local_content --dir <folder> --origin <https://host[:port]> --output <file.cpp>
//                   [--hashes-from <folder>]
//
// Writes the embedded local content table. The script hashes are computed
// from the pages as written here, so they always match what is served.
// --hashes-from takes them from another folder's pages instead: test builds
// use it to embed a page whose script no longer matches its hash.

#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "content_generator.hpp"

namespace {

std::map<std::string, std::string> parse_options(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; i += 2) {
        std::string name = argv[i];
        if (i + 1 >= argc) throw std::runtime_error("option " + name + " needs a value");
        if (name != "--dir" && name != "--origin" && name != "--output" && name != "--hashes-from")
            throw std::runtime_error("unknown option " + name);
        options[name] = argv[i + 1];
    }
    for (const char* required : {"--dir", "--origin", "--output"})
        if (!options.contains(required)) throw std::runtime_error(std::string("missing option ") + required);
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    namespace tools = brindlewick::tools;
    try {
        auto options = parse_options(argc, argv);
        const auto& origin = options["--origin"];
        tools::check_service_origin(origin);
        auto files = tools::read_content_folder(options["--dir"], origin);
        auto hashes = tools::script_hashes(
            options.contains("--hashes-from") ? tools::read_content_folder(options["--hashes-from"], origin) : files);
        std::ofstream out(options["--output"], std::ios::binary | std::ios::trunc);
        out << tools::content_source(files, hashes);
        out.close();
        if (!out) throw std::runtime_error("cannot write " + options["--output"]);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "gen_local_content: " << error.what() << '\n';
        return 1;
    }
}
