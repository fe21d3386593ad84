// Plan validation, PDDL writing and SMV encoding on problems that grow with
// the number of objects: n objects, each handled by one step of a durative
// action.
//
// Validation runs at three sizes on two plans: n steps one after the other,
// and n steps that all overlap, each holding a condition over its whole
// duration (the shape where every event used to re-check every running
// condition). Both should take time in proportion to n.
//
// The SMV model's frame axioms exclude every pair of causes of a fluent, and
// every step here writes the one fluent "busy", so the model text grows with
// n squared; the encoder is measured in bytes written per second, which
// should not fall as the model grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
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
        anml << ";\nfluent boolean done(T x);\nfluent boolean ready(T x);\nfluent boolean busy := false;\n"
             << "action go(T x) { duration := 1; [start] not busy; [start] busy := true; [all] not done(x);\n"
             << "    [end] done(x) := true; [end] busy := false; };\n"
             << "action hold(T x) { duration := " << n << "; [all] ready(x); [end] done(x) := true; };\n";
        for (long i = 0; i < n; ++i) {
            anml << "[start] done(o" << i << ") := false;\n[start] ready(o" << i << ") := true;\n"
                 << "goal [end] done(o" << i << ");\n";
        }
        std::istringstream in(anml.str());
        in.unsetf(std::ios::skipws);
        AnmlParser parser(env);
        problem = parser.parse(in);

        std::ostringstream one_after_another;
        std::ostringstream overlapping;
        for (long i = 0; i < n; ++i) {
            one_after_another << i * 101 << "/100: go(o" << i << ") [1]\n";
            overlapping << i << "/100: hold(o" << i << ") [" << n << "]\n";
        }
        sequential = read_plan(one_after_another.str());
        parallel = read_plan(overlapping.str());
    }

    std::shared_ptr<TimeTriggeredPlan> read_plan(const std::string& text) {
        std::istringstream in(text);
        TTPParser plan_parser(env, problem);
        return plan_parser.parse(in);
    }

    Environment env;
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    std::shared_ptr<TimeTriggeredPlan> sequential;
    std::shared_ptr<TimeTriggeredPlan> parallel;
};

void validate(benchmark::State& state, bool overlapping) {
    Workload w(state.range(0));
    TTValidator validator(w.env, w.problem);
    const auto& plan = overlapping ? w.parallel : w.sequential;
    for (auto _ : state) {
        bool valid = validator.check_validity(plan);
        if (!valid) state.SkipWithError("the plan should be valid");
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ValidatePlan(benchmark::State& state) { validate(state, false); }
BENCHMARK(BM_ValidatePlan)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ValidateOverlappingPlan(benchmark::State& state) { validate(state, true); }
BENCHMARK(BM_ValidateOverlappingPlan)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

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

// A stream that only counts what is written to it.
class CountingBuffer : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) ++count;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        return n;
    }
};

void BM_EncodeSmv(benchmark::State& state) {
    Workload w(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        ltl::LtlEncoder encoder(w.env, w.problem);
        CountingBuffer counter;
        std::ostream out(&counter);
        encoder.print_smv_planning_model(out);
        bytes = counter.count;
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["model_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeSmv)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
