// Where the benchmark programs find the competition problems: the folder
// named by RUVEL_BENCHMARKS, else a "shared/benchmarks" folder above the
// working directory or above this source folder; empty when there is none.
#pragma once

#include <cstdlib>
#include <filesystem>

inline std::filesystem::path benchmark_root() {
    namespace fs = std::filesystem;
    if (const char* given = std::getenv("RUVEL_BENCHMARKS")) return given;
    for (fs::path start : {fs::current_path(), fs::absolute(fs::path(__FILE__)).parent_path()}) {
        for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
            if (fs::is_directory(dir / "shared" / "benchmarks")) return dir / "shared" / "benchmarks";
            if (dir == dir.parent_path()) break;
        }
    }
    return {};
}
