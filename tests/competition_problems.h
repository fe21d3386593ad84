// Where the tests find the competition problems: a folder with "pddl" and
// "pddl-adapted" inside, each holding one folder per domain. The folder
// RUVEL_BENCHMARKS names when it is set and not empty, else a
// "shared/benchmarks" folder beside the source tree or beside one of its
// parents (a work tree sits deeper). The tests that read them are skipped
// where there are none, and say where they looked.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace ruvel::testing {

// Whether the folder holds competition problems: "pddl" or "pddl-adapted".
inline bool holds_competition_problems(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder / "pddl", error) ||
           std::filesystem::is_directory(folder / "pddl-adapted", error);
}

// The folder of the competition problems; empty when there is none.
inline std::filesystem::path benchmarks_dir() {
    if (const char* given = std::getenv("RUVEL_BENCHMARKS"); given != nullptr && *given != '\0') {
        return holds_competition_problems(given) ? std::filesystem::path(given) : std::filesystem::path();
    }
    for (std::filesystem::path dir(RUVEL_SOURCE_DIR); dir.has_relative_path(); dir = dir.parent_path()) {
        const std::filesystem::path candidate = dir.parent_path() / "shared" / "benchmarks";
        if (holds_competition_problems(candidate)) return candidate;
    }
    return {};
}

// Why benchmarks_dir() is empty, for the message of a skipped test.
inline std::string no_benchmarks_reason() {
    if (const char* given = std::getenv("RUVEL_BENCHMARKS"); given != nullptr && *given != '\0') {
        return std::string("RUVEL_BENCHMARKS names '") + given +
               "', which holds no competition problems (no folder pddl or pddl-adapted)";
    }
    return std::string("no competition problems in a shared/benchmarks folder beside ") + RUVEL_SOURCE_DIR +
           " or its parents, and RUVEL_BENCHMARKS is not set";
}

}  // namespace ruvel::testing
