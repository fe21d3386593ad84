// The simple temporal planner (default heuristic "hmax") and iterated width
// on the sequential competition instances of shared/benchmarks/pddl:
// satellite and peg-solitaire. Each instance runs once.
//
// Per run: the time to plan (building the planner and searching, not
// reading; the benchmark's time), the explored states, states explored per
// second, the plan's number of steps and, for iterated width, the width that
// found it. A run without a plan is reported as the benchmark's error.
//
// Two runs do not end in reasonable time and memory and are registered only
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
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "benchmark_root.h"
#include "model/environment.h"
#include "model/plan.h"
#include "model/problem_instance.h"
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

void report(benchmark::State& state, const std::shared_ptr<Plan>& plan, double ms, std::size_t explored) {
    if (!plan) {
        state.SkipWithError("no plan found");
        return;
    }
    state.SetIterationTime(ms / 1000.0);
    state.counters["explored"] = static_cast<double>(explored);
    state.counters["states_per_s"] = ms > 0 ? static_cast<double>(explored) / (ms / 1000.0) : 0;
    state.counters["steps"] = static_cast<double>(plan->size());
}

void solve_zavudod(benchmark::State& state, fs::path domain, fs::path problem) {
    for (auto _ : state) {
        Environment env;
        auto input = read(env, domain, problem);
        const auto t0 = std::chrono::steady_clock::now();
        zavudod::ZAvudodPlanner planner(env, input, 0, nullptr);
        auto plan = planner.solve();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        report(state, plan, ms, planner.explored_states());
    }
}

void solve_iw(benchmark::State& state, fs::path domain, fs::path problem) {
    for (auto _ : state) {
        Environment env;
        auto input = read(env, domain, problem);
        const auto t0 = std::chrono::steady_clock::now();
        iw::IWPlanner planner(env, input);
        auto plan = planner.solve();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        report(state, plan, ms, planner.explored_states());
        state.counters["width"] = static_cast<double>(planner.solved_width());
    }
}

int register_instances() {
    const fs::path root = benchmark_root();
    if (root.empty()) return 0;
    const bool all = std::getenv("RUVEL_ZAVUDOD_BENCH_ALL") != nullptr;
    int count = 0;
    for (const char* set : {"ipc2002-satellite-time-simple-automatic", "ipc2011-peg-solitaire-temporal-satisficing"}) {
        const fs::path dir = root / "pddl" / set;
        for (int i = 1; i <= 5; ++i) {
            const fs::path instance = dir / ("instance-" + std::to_string(i) + ".pddl");
            if (!fs::exists(instance)) continue;
            const std::string name = std::string(set) + "/instance-" + std::to_string(i);
            const bool peg = std::string(set).find("peg-solitaire") != std::string::npos;
            if (peg || i != 4 || all) {
                benchmark::RegisterBenchmark(("zavudod/" + name).c_str(), solve_zavudod, dir / "domain.pddl", instance)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
            if (!peg || i != 2 || all) {
                benchmark::RegisterBenchmark(("iw/" + name).c_str(), solve_iw, dir / "domain.pddl", instance)
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
            }
            count += 2;
        }
    }
    return count;
}

const int registered = register_instances();

}  // namespace
