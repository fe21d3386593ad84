// Problems without a plan whose goal at the end reads a fluent only the
// problem's timed facts write, true only from 39 to 49: the goals are read
// after the last happening, so after the fact at 49 undoes it. Beside it run
// copies of actions that the search may schedule in many ways:
//
//   spoiled_copies   n objects, go(x) needing ok(x) and spoil(x) making it
//                    false (n = 1 to 6);
//   window_copies    one generated problem: copies c0 to c4 of one action
//                    that differ in a condition or a duration, and two
//                    other actions;
//   open_window      the spoiled copies without the fact at 49, which have
//                    a plan: the search still runs and finds it;
//   undecided        the spoiled copies with an action that writes h := r,
//                    of a fluent r only made false: still no plan, but
//                    the planner does not tell from the statements which
//                    values h may end with, and searches.
//
// The forward planner runs with its default options and with deordering.
// Per run: cpu_ms (the planning thread's CPU time: building the planner and
// searching; reading the text is left out), expanded (states the search
// expanded) and answered (1 when the planner answered within its CPU time).
// A run stops after RUVEL_WINDOW_BENCH_SECONDS CPU seconds (20 by default),
// labelled "time limit reached". A plan where there is none, or no plan where
// there is one, fails the run.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "core/interruption.h"
#include "model/environment.h"
#include "model/plan.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace {

using namespace ruvel;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
}

double limit_ms() {
    const char* v = std::getenv("RUVEL_WINDOW_BENCH_SECONDS");
    return 1000.0 * (v != nullptr ? std::atof(v) : 20.0);
}

// Stops the planning call once the thread has run past its CPU time.
struct Deadline {
    double at_ms;
    static int check(void* self) { return thread_cpu_ms() > static_cast<Deadline*>(self)->at_ms ? 1 : 0; }
};

std::string spoiled_copies(long n, bool closed_window, bool copy_r = false) {
    std::ostringstream text;
    text << "type T;\ninstance T ";
    for (long i = 1; i <= n; ++i) text << (i > 1 ? ", " : "") << "o" << i;
    text << ";\nfluent boolean q := false;\nfluent boolean h := false;\nfluent boolean ok(T x) := true;\n"
            "[39] h := true;\n";
    if (closed_window) text << "[49] h := false;\n";
    text << "action go(T x) { duration := 4; [start] ok(x); [end] q := true; };\n"
            "action spoil(T x) { duration := 1; [end] ok(x) := false; };\n";
    if (copy_r)
        text << "fluent boolean r := false;\naction copy_r() { duration := 1; [end] h := r; };\n"
                "action clear_r() { duration := 1; [end] r := false; };\n";
    text << "goal [end] { q; h; };\n";
    return text.str();
}

const char* const kWindowCopies = R"(
fluent boolean hh := false;
[39] hh := true;
[49] hh := false;
fluent boolean b0 := false;
fluent boolean b1 := false;
[2] b1 := false;
action c0() { duration := 2; [end] b0; [end] b1 := true; };
action c1() { duration := 2; [end] b0; [end] b1 := true; };
action c2() { duration := 2; [end] b0; [start] not b0; [start] b1 := true; };
action c3() { duration := 2; [end] not b0; [end] b1 := true; };
action c4() { duration := 1; [end] b0; [end] b1 := true; };
action u0() { duration := 1; [start] b0 := true; };
action u1() { duration := 3; [end] b1 := true; };
goal [end] b0;
goal [end] b1;
goal [end] hh;
)";

void run(benchmark::State& state, const std::string& text, bool deordering, bool has_plan) {
    double cpu_ms = 0, expanded = 0, answered = 0;
    for (auto _ : state) {
        Environment env;
        env.configuration.set_value("ftp-deordering", deordering);
        std::istringstream in(text);
        in.unsetf(std::ios::skipws);
        auto problem = AnmlParser(env).parse(in);
        const double t0 = thread_cpu_ms();
        Deadline deadline{t0 + limit_ms()};
        set_interruption_check(&Deadline::check, &deadline);
        std::shared_ptr<Plan> plan;
        answered = 1;
        {
            tp::ftp::FtpPlanner planner(env, problem, nullptr);
            try {
                plan = planner.solve();
            } catch (const CallInterrupted&) {
                answered = 0;
            }
            expanded = static_cast<double>(planner.expanded_states());
        }
        set_interruption_check(nullptr, nullptr);
        cpu_ms = thread_cpu_ms() - t0;
        if (answered != 0 && (plan != nullptr) != has_plan)
            state.SkipWithError(has_plan ? "no plan found where there is one" : "a plan where there is none");
    }
    state.counters["cpu_ms"] = cpu_ms;
    state.counters["expanded"] = expanded;
    state.counters["answered"] = answered;
    if (answered == 0) state.SetLabel("time limit reached");
}

void BM_SpoiledCopies(benchmark::State& state) {
    run(state, spoiled_copies(state.range(0), true), state.range(1) != 0, false);
}
BENCHMARK(BM_SpoiledCopies)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {0, 1}})
    ->ArgNames({"objects", "deordering"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_WindowCopies(benchmark::State& state) { run(state, kWindowCopies, state.range(0) != 0, false); }
BENCHMARK(BM_WindowCopies)->ArgNames({"deordering"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenWindow(benchmark::State& state) {
    run(state, spoiled_copies(state.range(0), false), state.range(1) != 0, true);
}
BENCHMARK(BM_OpenWindow)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {0, 1}})
    ->ArgNames({"objects", "deordering"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Undecided(benchmark::State& state) {
    run(state, spoiled_copies(state.range(0), true, true), state.range(1) != 0, false);
}
BENCHMARK(BM_Undecided)
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->ArgNames({"objects", "deordering"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
