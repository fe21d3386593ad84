// The SMT planner: whole runs on the match example (first plan and optimal
// plan) and on the first match-cellar competition instance, and the encoding
// of one horizon of that instance without solving it (what the planner adds
// to the solver's own time).
//
// The competition problems are looked for in the folder named by
// RUVEL_BENCHMARKS, else in a "shared/benchmarks" folder above the working
// directory or the source.
#include <benchmark/benchmark.h>

#include "benchmark_root.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "core/expression_simplifier.h"
#include "model/environment.h"
#include "model/metrics.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"
#include "planners/smt/smt_planner.h"
#include "planners/smt/smt_solver.h"

namespace {

namespace fs = std::filesystem;
using namespace ruvel;

std::shared_ptr<model::ProblemInstanceImpl> read_example(Environment& env, bool with_makespan) {
    fs::path path = fs::absolute(fs::path(__FILE__)).parent_path().parent_path() / "examples" / "match_and_fuse.anml";
    std::ifstream file(path);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (with_makespan) text += "::(\"metric\", \"minimize-makespan\");\n";
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return AnmlParser(env).parse(in);
}

// The first match-cellar instance; null, with the benchmark marked skipped,
// when the competition problems are not found.
std::shared_ptr<model::ProblemInstanceImpl> read_match_cellar(Environment& env, benchmark::State& state) {
    fs::path dir = benchmark_root() / "pddl" / "ipc2011-match-cellar-temporal-satisficing";
    if (!fs::exists(dir / "instance-1.pddl")) {
        state.SkipWithError("no shared/benchmarks folder found");
        return nullptr;
    }
    ConcatIfStream joined({(dir / "domain.pddl").string(), (dir / "instance-1.pddl").string()});
    joined.stream().unsetf(std::ios::skipws);
    return PddlParser(env).parse(joined.stream());
}

void BM_SmtExample(benchmark::State& state) {
    const bool optimal = state.range(0) != 0;
    for (auto _ : state) {
        Environment env;
        env.configuration.set_value("smt-optimal", optimal);
        smt::SmtPlanner planner(env, read_example(env, optimal));
        auto plan = planner.solve();
        if (!plan) state.SkipWithError("no plan");
    }
}
BENCHMARK(BM_SmtExample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SmtMatchCellar(benchmark::State& state) {
    for (auto _ : state) {
        Environment env;
        auto problem = read_match_cellar(env, state);
        if (!problem) return;
        smt::SmtPlanner planner(env, problem);
        if (!planner.solve()) state.SkipWithError("no plan");
    }
}
BENCHMARK(BM_SmtMatchCellar)->Iterations(1)->Unit(benchmark::kMillisecond);

// Encoding one horizon into a fresh solver, without checking it.
void BM_SmtEncodeHorizon(benchmark::State& state) {
    Environment env;
    auto problem = read_match_cellar(env, state);
    if (!problem) return;
    smt::SmtPlanner planner(env, problem);
    model::ExpressionSimplifier simplifier(env);
    const auto h = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto solver = planner.factory().make_smt_solver(false);
        planner.encode(h, solver, simplifier, false);
    }
}
BENCHMARK(BM_SmtEncodeHorizon)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// -O -o 6 on two actions, a0 giving q and a1 needing it, with a0's duration
// fixed at 2 (Arg 0) or bounded to [2, 3] (Arg 1): the first plan is the
// best, and the rounds after it must find that out quickly. The optimiser
// alone took minutes on a horizon of the bounded one that has no better
// plan; a plain solver answers that first.
void BM_SmtRoundsWithABoundedDuration(benchmark::State& state) {
    const std::string duration = state.range(0) != 0 ? "duration >= 2; duration <= 3;" : "duration := 2;";
    const std::string text = "fluent boolean q := false;\nfluent boolean r := true;\nfluent boolean g := false;\n"
                             "action a0() { " + duration + " [end] q := true; };\n"
                             "action a1() { duration := 0.5; [start] q; [start] r; [end] g := true; };\n"
                             "goal [end] g;\n::(\"metric\", \"minimize-makespan\");\n";
    for (auto _ : state) {
        Environment env;
        env.configuration.set_value("smt-optimal", true);
        env.configuration.set_value("smt-optimization-rounds", 6L);
        env.configuration.set_value("smt-max-horizon", 12L);
        std::istringstream in(text);
        in.unsetf(std::ios::skipws);
        smt::SmtPlanner planner(env, AnmlParser(env).parse(in));
        if (!planner.solve()) state.SkipWithError("no plan");
    }
}
BENCHMARK(BM_SmtRoundsWithABoundedDuration)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// -O -o N (Arg) on a0 (2.5 to 3.5) giving q and a1 (2) needing it, beside
// two timed facts that nothing reads at 2.510001, just after the best start
// of a1 (2.51): the optimiser, which keeps compared times 10^-5 apart, finds
// 4.510001 first, and the rounds must reach 4.51, which only exact
// comparisons allow. Each round once cost the optimiser minutes.
void BM_SmtRoundsBesideTimedFacts(benchmark::State& state) {
    const std::string text = "fluent boolean q := false;\nfluent boolean g := false;\n"
                             "fluent boolean junk := false;\nfluent boolean junk2 := false;\n"
                             "[2.510001] junk := true;\n[2.510001] junk2 := true;\n"
                             "action a0() { duration >= 2.5; duration <= 3.5; [end] q := true; };\n"
                             "action a1() { duration := 2; [start] q; [end] g := true; };\n"
                             "goal [end] g;\n::(\"metric\", \"minimize-makespan\");\n";
    for (auto _ : state) {
        Environment env;
        env.configuration.set_value("smt-optimal", true);
        env.configuration.set_value("smt-optimization-rounds", static_cast<long>(state.range(0)));
        env.configuration.set_value("smt-max-horizon", 12L);
        std::istringstream in(text);
        in.unsetf(std::ios::skipws);
        smt::SmtPlanner planner(env, AnmlParser(env).parse(in));
        if (!planner.solve()) state.SkipWithError("no plan");
    }
}
BENCHMARK(BM_SmtRoundsBesideTimedFacts)->Arg(2)->Arg(4)->Arg(6)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
