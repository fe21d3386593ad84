// Plan validation, PDDL writing and SMV encoding on problems that grow with
// the number of objects: n objects, each to be handled by one step of a
// durative action, and a plan of n steps one after the other.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "export/ltl_encoder.h"
#include "export/pddl21.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/anmlparser.h"
#include "parsers/ttp_parser.h"

namespace {

using namespace ruvel;

struct Workload {
    explicit Workload(long n) {
        std::ostringstream anml;
        anml << "type T;\ninstance T";
        for (long i = 0; i < n; ++i) anml << (i ? ", o" : " o") << i;
        anml << ";\nfluent boolean done(T x);\nfluent boolean busy := false;\n"
             << "action go(T x) { duration := 1; [start] not busy; [start] busy := true; [all] not done(x);\n"
             << "    [end] done(x) := true; [end] busy := false; };\n";
        for (long i = 0; i < n; ++i) anml << "[start] done(o" << i << ") := false;\ngoal [end] done(o" << i << ");\n";
        std::istringstream in(anml.str());
        in.unsetf(std::ios::skipws);
        AnmlParser parser(env);
        problem = parser.parse(in);

        std::ostringstream steps;
        for (long i = 0; i < n; ++i) steps << i * 101 << "/100: go(o" << i << ") [1]\n";
        std::istringstream plan_text(steps.str());
        TTPParser plan_parser(env, problem);
        plan = plan_parser.parse(plan_text);
    }

    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    std::shared_ptr<TimeTriggeredPlan> plan;
};

void BM_ValidatePlan(benchmark::State& state) {
    Workload w(state.range(0));
    TTValidator validator(w.env, w.problem);
    for (auto _ : state) {
        bool valid = validator.check_validity(w.plan);
        if (!valid) state.SkipWithError("the plan should be valid");
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ValidatePlan)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_WritePddl(benchmark::State& state) {
    Workload w(state.range(0));
    for (auto _ : state) {
        PddlPrinter printer(w.problem, "pddldomain", "pddlproblem");
        std::ostringstream out;
        printer.print_domain(out);
        printer.print_problem(out);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WritePddl)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_EncodeSmv(benchmark::State& state) {
    Workload w(state.range(0));
    for (auto _ : state) {
        ltl::LtlEncoder encoder(w.env, w.problem);
        std::ostringstream out;
        encoder.print_smv_planning_model(out);
        benchmark::DoNotOptimize(out.str().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeSmv)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
