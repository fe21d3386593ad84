// Problems with many timed effects of their own (timed initial literals, in
// PDDL): n fluents made true one by one at the times 1 to n (or one integer
// fluent raised by 1 at each of them), and one action whose end reaches the
// goal, so that the forward planner's plan is `0: go() [1]` and every search
// must pass all n instants. The forward planner runs with its default options
// at n = 50, 100, 200, 400 and 800, boolean and numeric; the SMT planner,
// which needs a step per instant, at n = 10, 20 and 40.
//
// Per run the counters give the planner's construction (setup_ms), its search
// (search_ms), the states the forward planner expanded, and the CPU time per
// timed effect (us_per_fact); reading the text is timed with the rest. A run
// whose plan runs another action than `go` fails, and for the forward planner
// one whose plan is not `go` at 0 alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/anmlparser.h"
#include "planners/smt/smt_planner.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace {

using namespace ruvel;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string timed_facts(long n, bool numeric) {
    std::ostringstream text;
    text << "fluent boolean d;\n[start] d := false;\n";
    if (numeric) text << "fluent integer n;\n[start] n := 0;\n";
    for (long i = 0; i < n; ++i) {
        if (numeric) {
            text << "[" << i + 1 << "] n :+= 1;\n";
        } else {
            text << "fluent boolean p" << i << ";\n[start] p" << i << " := false;\n[" << i + 1 << "] p" << i
                 << " := true;\n";
        }
    }
    text << "action go() {\n  duration := 1;\n  [end] d := true;\n};\ngoal [end] d;\n";
    return text.str();
}

std::shared_ptr<model::ProblemInstanceImpl> read(Environment& env, const std::string& text) {
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return AnmlParser(env).parse(in);
}

// Whether the plan runs `go` only: the one step `go` at time 0 when `exact`
// (the forward planner's plan); any number of them otherwise, since the SMT
// planner returns the first model it finds, which may run `go` again.
bool runs_go(const std::shared_ptr<Plan>& plan, bool exact) {
    auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    if (!tt || tt->steps().empty()) return false;
    std::size_t steps = 0;
    for (const auto& [time, at_time] : tt->steps()) {
        for (const auto& step : at_time) {
            if (step->action()->name() != "go") return false;
            if (exact && step->start_time() != rational(0)) return false;
            ++steps;
        }
    }
    return !exact || steps == 1;
}

void BM_FtpTimedFacts(benchmark::State& state) {
    const long n = state.range(0);
    const bool numeric = state.range(1) != 0;
    const std::string text = timed_facts(n, numeric);
    double setup_ms = 0, search_ms = 0, expanded = 0;
    for (auto _ : state) {
        Environment env;
        auto problem = read(env, text);
        auto t0 = Clock::now();
        tp::ftp::FtpPlanner planner(env, problem, nullptr);
        setup_ms = ms_since(t0);
        t0 = Clock::now();
        auto plan = planner.solve();
        search_ms = ms_since(t0);
        expanded = static_cast<double>(planner.expanded_states());
        if (!runs_go(plan, true)) state.SkipWithError("the plan is not go at 0");
    }
    state.counters["setup_ms"] = setup_ms;
    state.counters["search_ms"] = search_ms;
    state.counters["expanded"] = expanded;
    state.counters["us_per_fact"] = 1000.0 * (setup_ms + search_ms) / static_cast<double>(n);
}
BENCHMARK(BM_FtpTimedFacts)
    ->ArgsProduct({{50, 100, 200, 400, 800}, {0, 1}})
    ->ArgNames({"facts", "numeric"})
    ->Unit(benchmark::kMillisecond);

void BM_SmtTimedFacts(benchmark::State& state) {
    const long n = state.range(0);
    const std::string text = timed_facts(n, state.range(1) != 0);
    double setup_ms = 0, search_ms = 0;
    for (auto _ : state) {
        Environment env;
        auto problem = read(env, text);
        auto t0 = Clock::now();
        smt::SmtPlanner planner(env, problem);
        setup_ms = ms_since(t0);
        t0 = Clock::now();
        auto plan = planner.solve();
        search_ms = ms_since(t0);
        if (!runs_go(plan, false)) state.SkipWithError("the plan runs another action than go");
    }
    state.counters["setup_ms"] = setup_ms;
    state.counters["search_ms"] = search_ms;
    state.counters["us_per_fact"] = 1000.0 * (setup_ms + search_ms) / static_cast<double>(n);
}
BENCHMARK(BM_SmtTimedFacts)
    ->ArgsProduct({{10, 20, 40}, {0, 1}})
    ->ArgNames({"facts", "numeric"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
