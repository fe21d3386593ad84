// The `ruvel` command-line front end.
#include <iostream>
#include <string>
#include <vector>

#include "model/environment.h"

int main(int argc, char** argv) {
    ruvel::Environment env;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-v" || a == "--version") {
            std::cout << ruvel::ruvel_version_string() << "\n";
            return 0;
        }
    }
    (void)inputs;
    return 0;
}
