// Memory of a host that calls the library many times in one environment, as
// a host training the learned heuristic does: after 100, 1,000, 10,000 and
// 100,000 calls on one problem it prints the resident size, the heap in use
// (the latter does not keep pages the allocator holds on to, so it shows
// growth alone) and the environment's warnings. A steady heap after the
// warm-up means that the environment keeps nothing per call.
//
// Usage: capi_memory_bench [CALL [PROBLEM.anml | DOMAIN.pddl PROBLEM.pddl]]
// CALL is one of the names below (all of them when none is given); the
// problem defaults to examples/match_and_fuse.anml, looked for above the
// working directory and above this file's folder. The calls whose names end
// in "-never-runs" read bench/never_runs.anml instead, a problem with actions
// that never run, of which every call warns. RUVEL_MEMORY_BENCH_CALLS sets
// the last count (100000 by default).
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ruvel/api/ruvel.h"

namespace {

namespace fs = std::filesystem;

// `relative` (a path from the top of the tree), looked for above the working
// directory and above this file's folder.
fs::path tree_file(const fs::path& relative) {
    for (fs::path start : {fs::current_path(), fs::absolute(fs::path(__FILE__)).parent_path()}) {
        for (fs::path dir = start; !dir.empty(); dir = dir.parent_path()) {
            if (fs::exists(dir / relative)) return dir / relative;
            if (dir == dir.root_path()) break;
        }
    }
    return {};
}

// The resident set size from /proc, in KB; 0 when it cannot be read.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

long heap_in_use_kb() { return static_cast<long>(mallinfo2().uordblks / 1024); }

double zero_heuristic(ruvel_classical_state, ruvel_interpretation, void*) { return 0; }

struct Call {
    const char* name;
    std::function<void(ruvel_env, ruvel_problem)> run;
};

void simulator_episode(ruvel_env env, ruvel_problem p) {
    ruvel_simulator s = ruvel_new_simulator(env, p, -1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 10);
    ruvel_state initial = ruvel_get_initial_state(s);
    ruvel_state_destroy(ruvel_do_step(s, initial, 0, 1));
    ruvel_state_destroy(initial);
    ruvel_simulator_destroy(s);
}

const char* const kNeverRuns = "-never-runs";

const std::vector<Call> calls = {
    {"ftp", [](ruvel_env, ruvel_problem p) { ruvel_ttplan_destroy(ruvel_do_ftp_planning(p)); }},
    {"ftp-custom-heuristic",
     [](ruvel_env, ruvel_problem p) {
         ruvel_ttplan_destroy(ruvel_do_ftp_planning_with_custom_heuristic(p, zero_heuristic, nullptr));
     }},
    {"zavudod", [](ruvel_env, ruvel_problem p) { ruvel_potplan_destroy(ruvel_do_zavudod_planning(p)); }},
    {"iw", [](ruvel_env, ruvel_problem p) { ruvel_potplan_destroy(ruvel_do_iw_planning(p)); }},
    // An episode of a new simulator: its initial state and one step with
    // the heuristics.
    {"simulator", simulator_episode},
    {"ground", [](ruvel_env, ruvel_problem p) { ruvel_problem_destroy(ruvel_problem_ground(p, 1, 1)); }},
    // Each of these warns of the actions that never run, at every call.
    {"ftp-never-runs", [](ruvel_env, ruvel_problem p) { ruvel_ttplan_destroy(ruvel_do_ftp_planning(p)); }},
    {"zavudod-never-runs", [](ruvel_env, ruvel_problem p) { ruvel_potplan_destroy(ruvel_do_zavudod_planning(p)); }},
    {"smt-never-runs", [](ruvel_env, ruvel_problem p) { ruvel_ttplan_destroy(ruvel_do_smt_planning(p, 4)); }},
    {"simulator-never-runs", simulator_episode},
    {"intermediate-effects-never-runs",
     [](ruvel_env, ruvel_problem p) { ruvel_problem_destroy(ruvel_problem_intermediate_effects_compiler(p)); }},
};

bool reads_never_runs(const Call& call) { return std::string_view(call.name).ends_with(kNeverRuns); }

long last_count() {
    const char* text = std::getenv("RUVEL_MEMORY_BENCH_CALLS");
    const long count = text != nullptr ? std::atol(text) : 0;
    return count > 0 ? count : 100000;
}

int measure(const Call& call, std::vector<std::string> files) {
    if (reads_never_runs(call)) files = {tree_file(fs::path("bench") / "never_runs.anml").string()};
    ruvel_env env = ruvel_env_new();
    ruvel_problem problem = files.size() == 2 ? ruvel_parse_pddl(env, files[0].c_str(), files[1].c_str())
                                              : ruvel_parse_anml(env, files[0].c_str());
    if (ruvel_problem_is_error(problem)) {
        std::fprintf(stderr, "%s\n", ruvel_get_last_error_message());
        ruvel_env_destroy(env);
        return 1;
    }
    std::printf("%s\n%8s %14s %14s %10s\n", call.name, "calls", "resident KB", "heap KB", "warnings");
    long done = 0;
    std::vector<long> marks;
    for (long mark : {100L, 1000L, 10000L})
        if (mark < last_count()) marks.push_back(mark);
    marks.push_back(last_count());
    for (long mark : marks) {
        for (; done < mark; ++done) call.run(env, problem);
        std::printf("%8ld %14ld %14ld %10d\n", mark, resident_kb(), heap_in_use_kb(), ruvel_env_get_warnings_num(env));
        std::fflush(stdout);
    }
    const char* error = ruvel_get_last_error_message();
    if (error != nullptr) std::printf("last error: %s\n", error);
    ruvel_problem_destroy(problem);
    ruvel_env_destroy(env);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files(argv + std::min(argc, 2), argv + argc);
    if (files.empty()) files.push_back(tree_file(fs::path("examples") / "match_and_fuse.anml").string());
    if (files.front().empty() || files.size() > 2) {
        std::fprintf(stderr, "usage: capi_memory_bench [CALL [PROBLEM.anml | DOMAIN.pddl PROBLEM.pddl]]\n");
        return 2;
    }
    int status = 0;
    bool known = argc < 2;
    for (const Call& call : calls) {
        if (argc >= 2 && call.name != std::string(argv[1])) continue;
        known = true;
        status |= measure(call, files);
    }
    if (!known) {
        std::fprintf(stderr, "unknown call %s; the calls are:", argv[1]);
        for (const Call& call : calls) std::fprintf(stderr, " %s", call.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    return status;
}
