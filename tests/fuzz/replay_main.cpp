// Runs a fuzz target on stored inputs, without libFuzzer, so that the normal
// test build checks the seed corpus and every reproduced fault under its
// sanitizers.
//
//   replay [--only PREFIX] PATH...
//
// A PATH that is a file is one input. A directory gives each of its files, in
// name order, whose name starts with the PREFIX of the last --only before it
// (every file when none was given). A PDDL domain "X-domain.pddl" and the
// problem "X-problem.pddl" beside it are one input, joined by a line feed as
// the readers join a domain and a problem; a problem file without its domain
// is an input of its own.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The inputs of one directory: its files whose names start with `prefix`.
std::vector<std::pair<std::string, std::string>> directory_inputs(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind(prefix, 0) == 0) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    const std::string domain_tail = "-domain.pddl", problem_tail = "-problem.pddl";
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        if (ends_with(name, domain_tail)) {
            const fs::path problem = dir / (name.substr(0, name.size() - domain_tail.size()) + problem_tail);
            std::string text = read_file(file);
            if (fs::is_regular_file(problem)) text += "\n" + read_file(problem);
            inputs.emplace_back(file.string(), std::move(text));
        } else if (ends_with(name, problem_tail)) {
            const fs::path domain = dir / (name.substr(0, name.size() - problem_tail.size()) + domain_tail);
            if (!fs::is_regular_file(domain)) inputs.emplace_back(file.string(), read_file(file));
        } else {
            inputs.emplace_back(file.string(), read_file(file));
        }
    }
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    std::string prefix;
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            prefix = argv[++i];
        } else if (fs::is_directory(arg)) {
            auto found = directory_inputs(arg, prefix);
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(arg)) {
            inputs.emplace_back(arg, read_file(arg));
        } else {
            std::cerr << "replay: no such file or directory: " << arg << "\n";
            return 2;
        }
    }
    for (const auto& [name, text] : inputs) {
        std::cout << "replay: " << name << " (" << text.size() << " bytes)" << std::endl;
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    std::cout << "replay: " << inputs.size() << " inputs, no fault" << std::endl;
    return 0;
}
