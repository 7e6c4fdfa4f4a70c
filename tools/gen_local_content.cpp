// Build-time generator of the local content table (first version: empty).
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string output;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--output") output = argv[i + 1];
    std::ofstream out(output);
    out << "#include \"brindlewick/shell/local_content.hpp\"\n"
           "namespace brindlewick::embedded {\n"
           "shell::local_content local_content() { return {}; }\n"
           "}\n";
    return out ? 0 : 1;
}
