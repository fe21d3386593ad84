// Where the benchmark programs find the competition problems: the folder
// named by RUVEL_BENCHMARKS, else a "shared/benchmarks" folder above the
// working directory or above this source folder; empty when there is none.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// One competition instance: its set ("pddl" or "pddl-adapted"), its domain's
// folder and its problem file.
struct CompetitionInstance {
    std::string set;
    std::filesystem::path folder;
    std::filesystem::path problem;
    // "<set>/<folder name>/<problem stem>"
    std::string name() const { return set + "/" + folder.filename().string() + "/" + problem.stem().string(); }
};

// The instance-*.pddl files of every domain folder of both sets, in name
// order; none without a benchmark root.
inline std::vector<CompetitionInstance> competition_instances() {
    namespace fs = std::filesystem;
    std::vector<CompetitionInstance> result;
    const fs::path root = benchmark_root();
    if (root.empty()) return result;
    for (const char* set : {"pddl", "pddl-adapted"}) {
        if (!fs::is_directory(root / set)) continue;
        std::vector<fs::path> domains;
        for (const auto& entry : fs::directory_iterator(root / set)) domains.push_back(entry.path());
        std::sort(domains.begin(), domains.end());
        for (const fs::path& dir : domains) {
            std::vector<fs::path> instances;
            for (const auto& entry : fs::directory_iterator(dir))
                if (entry.path().filename().string().rfind("instance-", 0) == 0) instances.push_back(entry.path());
            std::sort(instances.begin(), instances.end());
            for (const fs::path& instance : instances) result.push_back({set, dir, instance});
        }
    }
    return result;
}

// Registers `run(state, domain file, problem file)` once per competition
// instance under "<prefix><instance name>", one manually timed iteration in
// milliseconds; returns how many.
template <typename Run>
int register_competition_benchmarks(const std::string& prefix, Run& run) {
    int count = 0;
    for (const auto& instance : competition_instances()) {
        const std::string name = prefix + instance.name();
        benchmark::RegisterBenchmark(name.c_str(), run, instance.folder / "domain.pddl", instance.problem)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        ++count;
    }
    return count;
}
