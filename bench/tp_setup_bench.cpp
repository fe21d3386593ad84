// The set-up of the forward temporal planner on every competition instance of
// shared/benchmarks/pddl and shared/benchmarks/pddl-adapted, without the
// search: the compilers before grounding, the grounder, the static facts
// compiler (the two as the planner applies them), the whole compiler chain of the planner, and the set-up of the
// default heuristic (with its pruning of the openable actions) followed by
// `evaluations` evaluations of the initial state.
//
// Per instance the counters give each phase in milliseconds (ground_ms,
// statics_ms, chain_ms, heuristic_ms, eval_us per evaluation) and the number
// of ground actions the grounder made and the static facts compiler kept.
// The benchmark's time is that of the whole planner construction plus the
// heuristic set-up. Reading the files is not timed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchmark_root.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"
#include "heuristics/heuristic.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/tp/static_facts_compiler.h"
#include "planners/common/compiler_steps.h"

namespace {

namespace fs = std::filesystem;
using namespace ruvel;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The compilers the planner applies before grounding, in its order.
std::shared_ptr<model::ProblemInstanceImpl> before_grounding(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                                             std::vector<std::shared_ptr<model::BasicTransformer>>& kept) {
    auto apply = [&](std::shared_ptr<model::BasicTransformer> compiler) {
        problem = compiler->get_result_problem();
        kept.push_back(std::move(compiler));
    };
    if (model::needs_flattening(*problem)) apply(std::make_shared<model::Flattener>(problem));
    if (problem->has_forall()) apply(std::make_shared<model::ForallCompiler>(problem));
    problem = planning::without_metrics(problem);
    apply(std::make_shared<model::FreeVarParamsCompiler>(problem));
    if (problem->has_temporal_uncertainty()) apply(std::make_shared<model::TemporalUncertaintyCompiler>(problem));
    return problem;
}

void set_up(benchmark::State& state, fs::path domain, fs::path problem_file) {
    for (auto _ : state) {
        Environment env;
        ConcatIfStream joined({domain.string(), problem_file.string()});
        joined.stream().unsetf(std::ios::skipws);
        PddlParser parser(env);
        auto input = parser.parse(joined.stream());

        std::vector<std::shared_ptr<model::BasicTransformer>> kept;
        auto lifted = before_grounding(input, kept);
        auto t0 = Clock::now();
        auto grounder = std::make_shared<model::Grounder>(lifted, false, true);
        grounder->set_filter(std::make_shared<tp::StaticFactsFilter>(*lifted));
        auto ground = grounder->get_result_problem();
        const double ground_ms = ms_since(t0);
        t0 = Clock::now();
        tp::StaticFactsCompiler statics(ground, grounder->discarded_targets());
        auto simplified = statics.get_result_problem();
        const double statics_ms = ms_since(t0);
        const double made = static_cast<double>(ground->actions.size());
        const double left = static_cast<double>(simplified->actions.size());
        kept.clear();
        grounder.reset();

        t0 = Clock::now();
        tp::ftp::FtpPlanner planner(env, input, nullptr);
        const double chain_ms = ms_since(t0);
        t0 = Clock::now();
        planner.initialize_heuristic();
        const double heuristic_ms = ms_since(t0);
        double eval_us = 0;
        if (!planner.heuristics.empty() && planner.heuristics.front()) {
            std::unique_ptr<tp::ftp::SearchState<double>> initial(planner.initial_state<double>());
            if (initial) {
                const int evaluations = std::getenv("EVALS") ? std::atoi(std::getenv("EVALS")) : 200;
                t0 = Clock::now();
                for (int i = 0; i < evaluations; ++i) benchmark::DoNotOptimize((*planner.heuristics.front())(*initial));
                eval_us = ms_since(t0) * 1000.0 / evaluations;
            }
        }
        state.SetIterationTime((chain_ms + heuristic_ms) / 1000.0);
        state.counters["ground_ms"] = ground_ms;
        state.counters["statics_ms"] = statics_ms;
        state.counters["chain_ms"] = chain_ms;
        state.counters["heuristic_ms"] = heuristic_ms;
        state.counters["eval_us"] = eval_us;
        state.counters["ground_actions"] = made;
        state.counters["kept_actions"] = left;
    }
}

const int registered = register_competition_benchmarks("tp_setup/", set_up);

}  // namespace
