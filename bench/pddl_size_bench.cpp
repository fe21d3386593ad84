// A PDDL problem of N locations in a chain of roads: one binary predicate
// `road` with N - 1 facts listed, a truck at l0 and the goal at l3 (a plan of
// 3 steps). Every other of the N^2 ground `road` facts is false by the closed
// world; the time and memory should follow the facts written and the facts
// the planner reaches, not N^2.
//
//   BM_ReadRoads/N    reads domain and problem (PddlParser::parse);
//   BM_PlanRoads/N    reads them and plans with the forward planner;
//   BM_ListRoads/N    reads them and lists every statement, the N^2 false
//                     facts included (what `transform` prints): the one
//                     consumer that must grow with N^2.
//
// Counters: `statements` held by the read problem (or listed), `peak_MB` the
// process's peak resident memory after the run (run one size at a time,
// --benchmark_filter=BM_PlanRoads/1000, for a figure of that size alone).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/closed_world.h"
#include "model/environment.h"
#include "model/plan.h"
#include "model/problem_instance.h"
#include "parsers/pddlparser.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace {

using namespace ruvel;

const char* const kDomain =
    "(define (domain big) (:requirements :typing :durative-actions) (:types loc)\n"
    " (:predicates (at_ ?l - loc) (road ?a ?b - loc))\n"
    " (:durative-action go :parameters (?a ?b - loc) :duration (= ?duration 1)\n"
    "  :condition (and (at start (at_ ?a)) (at start (road ?a ?b)))\n"
    "  :effect (and (at start (not (at_ ?a))) (at end (at_ ?b)))))\n";

std::string roads_problem(int n) {
    std::ostringstream out;
    out << "(define (problem bp) (:domain big) (:objects";
    for (int i = 0; i < n; ++i) out << " l" << i;
    out << " - loc) (:init (at_ l0)";
    for (int i = 0; i + 1 < n; ++i) out << " (road l" << i << " l" << i + 1 << ")";
    out << ") (:goal (at_ l3)))\n";
    return out.str();
}

std::shared_ptr<model::ProblemInstanceImpl> read_roads(Environment& env, const std::string& problem) {
    std::istringstream in(kDomain + problem);
    in.unsetf(std::ios::skipws);
    PddlParser parser(env);
    return parser.parse(in);
}

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ReadRoads(benchmark::State& state) {
    const std::string problem = roads_problem(static_cast<int>(state.range(0)));
    std::size_t statements = 0;
    for (auto _ : state) {
        Environment env;
        statements = read_roads(env, problem)->expressions.size();
    }
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["peak_MB"] = peak_mb();
}

void BM_PlanRoads(benchmark::State& state) {
    const std::string problem = roads_problem(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Environment env;
        auto input = read_roads(env, problem);
        tp::ftp::FtpPlanner planner(env, input, nullptr);
        if (!planner.solve()) state.SkipWithError("no plan");
    }
    state.counters["peak_MB"] = peak_mb();
}

void BM_ListRoads(benchmark::State& state) {
    const std::string problem = roads_problem(static_cast<int>(state.range(0)));
    std::size_t statements = 0;
    for (auto _ : state) {
        Environment env;
        auto input = read_roads(env, problem);
        statements = model::written_out_statements(*input).size();
    }
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["peak_MB"] = peak_mb();
}

BENCHMARK(BM_ReadRoads)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlanRoads)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListRoads)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
