// The simple temporal planner (default heuristic "hmax") and iterated width
// on the sequential competition instances of shared/benchmarks/pddl:
// satellite, peg-solitaire and crew-planning, and match-cellar, which needs
// actions to overlap and so has no plan here. Each instance runs once.
//
// Per run, in CPU time of building the planner and searching (not reading;
// the benchmark's time): the explored states (taken into the closed list)
// and the states made (successors generated, duplicates included), each
// also per CPU second; the resident memory the run added at its peak divided
// by the states alive at the peak (bytes per state, the planner's own tables
// included); the plan's number of steps and, for iterated width, the width
// that found it. Every plan is scheduled and checked by the library's
// validator and by the independent replay of the planner tests; the label
// gives both verdicts, and an invalid plan fails the run.
//
// Runs that do not end in reasonable time and memory are registered only
// when RUVEL_ZAVUDOD_BENCH_ALL is set:
// - the simple planner on satellite instance 4: its max heuristic adds 100
//   per goal not reached, so once satellite0 has taken its four images and
//   satellite1 points at Planet5 (five of eight goals), every state that
//   keeps those five ranks before any that turns satellite1 away, which the
//   remaining images need. That plateau (satellite0's other images, pointing
//   and instrument states) holds millions of states of about 1 KB: after
//   280,000 expanded, 2.8 million are open, all with H 303. The FF heuristic
//   solves the instance at once.
// - iterated width on peg-solitaire instance 2: widths 1 to 3 find no plan,
//   and at width 4 every successor registers some 275,000 tuples (every
//   three of the 65 other written positions with each of its six changed
//   pairs), about two expansions per second.
// - iterated width on crew-planning instance 4, which runs for more than
//   five minutes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "../tests/planners/plan_replay.h"
#include "benchmark_root.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"
#include "planners/iw/iw_planner.h"
#include "planners/zavudod/zavudod_planner.h"

namespace {

namespace fs = std::filesystem;
using namespace ruvel;

std::shared_ptr<model::ProblemInstanceImpl> read(Environment& env, const fs::path& domain, const fs::path& problem) {
    ConcatIfStream joined({domain.string(), problem.string()});
    joined.stream().unsetf(std::ios::skipws);
    PddlParser parser(env);
    return parser.parse(joined.stream());
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A "VmRSS"/"VmHWM" line of /proc/self/status in bytes; 0 when unreadable.
double status_bytes(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) * 1024.0;
    }
    return 0;
}

// Hands freed memory back to the system, so that the resident size counts
// what is in use, and starts a new peak of the resident memory (VmHWM) there.
void reset_peak_memory() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// What one planner run gives the report.
struct Outcome {
    std::shared_ptr<Plan> plan;
    std::size_t explored = 0;
    std::size_t made = 0;
    std::size_t live = 0;
    std::size_t width = 0;
};

// "valid" or what refused the plan, for the validator and for the replay.
std::string verdicts(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                     const std::shared_ptr<Plan>& plan, bool& all_valid) {
    auto scheduled = std::make_shared<TimeTriggeredPlan>(plan);
    std::string reason;
    const bool valid = TTValidator(env, problem).check_validity(scheduled, &reason);
    const testing::ReplayResult replay = testing::replay_plan(env, problem, scheduled);
    all_valid = valid && replay.ok();
    return "validator: " + (valid ? std::string("valid") : reason) +
           ", replay: " + (replay.ok() ? std::string("valid") : replay.error);
}

template <typename Solve>
void run(benchmark::State& state, const fs::path& domain, const fs::path& problem, bool iterated, Solve solve) {
    for (auto _ : state) {
        Environment env;
        auto input = read(env, domain, problem);
        reset_peak_memory();
        const double resident = status_bytes("VmRSS");
        const double t0 = cpu_seconds();
        const Outcome outcome = solve(env, input);
        const double seconds = cpu_seconds() - t0;
        const double peak = status_bytes("VmHWM");
        state.SetIterationTime(seconds);
        state.counters["explored"] = static_cast<double>(outcome.explored);
        state.counters["explored_per_s"] = seconds > 0 ? static_cast<double>(outcome.explored) / seconds : 0;
        state.counters["made"] = static_cast<double>(outcome.made);
        state.counters["made_per_s"] = seconds > 0 ? static_cast<double>(outcome.made) / seconds : 0;
        state.counters["bytes_per_state"] =
            outcome.live > 0 && peak > resident ? (peak - resident) / static_cast<double>(outcome.live) : 0;
        if (iterated) state.counters["width"] = static_cast<double>(outcome.width);
        if (!outcome.plan) {
            state.SetLabel("no plan");
            continue;
        }
        state.counters["steps"] = static_cast<double>(outcome.plan->size());
        bool valid = false;
        const std::string label = verdicts(env, input, outcome.plan, valid);
        state.SetLabel(label);
        if (!valid) state.SkipWithError(("invalid plan: " + label).c_str());
    }
}

void solve_zavudod(benchmark::State& state, fs::path domain, fs::path problem) {
    run(state, domain, problem, false, [](Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& input) {
        zavudod::ZAvudodPlanner planner(env, input, 0, nullptr);
        Outcome outcome;
        outcome.plan = planner.solve();
        outcome.explored = planner.explored_states();
        outcome.made = planner.generated_states();
        outcome.live = planner.peak_live_states();
        return outcome;
    });
}

void solve_iw(benchmark::State& state, fs::path domain, fs::path problem) {
    run(state, domain, problem, true, [](Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& input) {
        iw::IWPlanner planner(env, input);
        Outcome outcome;
        outcome.plan = planner.solve();
        outcome.explored = planner.explored_states();
        outcome.made = planner.generated_states();
        outcome.live = planner.peak_live_states();
        outcome.width = planner.solved_width();
        return outcome;
    });
}

int register_instances() {
    const fs::path root = benchmark_root();
    if (root.empty()) return 0;
    const bool all = std::getenv("RUVEL_ZAVUDOD_BENCH_ALL") != nullptr;
    // (set, instance) pairs left out by default, per planner.
    const std::set<std::pair<std::string, int>> slow_zavudod = {{"ipc2002-satellite-time-simple-automatic", 4}};
    const std::set<std::pair<std::string, int>> slow_iw = {{"ipc2011-peg-solitaire-temporal-satisficing", 2},
                                                           {"ipc2011-crew-planning-temporal-satisficing", 4}};
    int count = 0;
    for (const char* set : {"ipc2002-satellite-time-simple-automatic", "ipc2011-peg-solitaire-temporal-satisficing",
                            "ipc2011-crew-planning-temporal-satisficing", "ipc2011-match-cellar-temporal-satisficing"}) {
        const fs::path dir = root / "pddl" / set;
        for (int i = 1; i <= 5; ++i) {
            const fs::path instance = dir / ("instance-" + std::to_string(i) + ".pddl");
            if (!fs::exists(instance)) continue;
            const std::string name = std::string(set) + "/instance-" + std::to_string(i);
            for (bool iterated : {false, true}) {
                const auto& slow = iterated ? slow_iw : slow_zavudod;
                if (!all && slow.count({set, i}) != 0) continue;
                benchmark::RegisterBenchmark(((iterated ? "iw/" : "zavudod/") + name).c_str(),
                                             iterated ? solve_iw : solve_zavudod, dir / "domain.pddl", instance)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
                ++count;
            }
        }
    }
    return count;
}

const int registered = register_instances();

}  // namespace
