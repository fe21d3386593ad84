// The forward temporal planner on every competition instance of
// shared/benchmarks/pddl and shared/benchmarks/pddl-adapted, with the default
// options. Each instance runs once, in a child process of its own, so that
// its peak memory is its own and a run that does not end in time (the
// variable RUVEL_FTP_BENCH_SECONDS, 60 by default) or needs more memory (the
// variable RUVEL_FTP_BENCH_MB, 4096 by default) is stopped without stopping
// the others.
//
// Per instance: the time to plan (building the planner and searching, not
// reading; the benchmark's time), the expanded states, states expanded per
// second, the makespan of the plan, the peak memory of the child in MB,
// whether the library's validator accepts the plan (valid) and whether the
// independent replay of the tests accepts it (replay: it also refuses
// interfering happenings closer than the plan epsilon). A failure (no plan, an
// error, a plan either check refuses, the time limit) is reported as the
// benchmark's error, with both verdicts.
//
// The problems are looked for in the folder named by RUVEL_BENCHMARKS, else
// in a "shared/benchmarks" folder above the working directory or the source.
// RUVEL_FTP_BENCH_LOG=1 sends the planner's progress records (states expanded
// per second) to standard error, also for runs that end at the time limit.
// RUVEL_FTP_BENCH_OPTIONS may set options for every run, as space-separated
// name=value pairs (a list option takes its values separated by commas):
//   RUVEL_FTP_BENCH_OPTIONS="ftp-heuristic=hff,hadd weight=0.8 weak-equality=true"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/planners/plan_replay.h"
#include "benchmark_root.h"
#include "core/log.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "model/problem_instance.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace {

namespace fs = std::filesystem;
using namespace ruvel;

struct Outcome {
    bool ok = false;
    std::string error;
    double plan_ms = 0;
    unsigned long expanded = 0;
    double makespan = 0;
};

// Sets the options of RUVEL_FTP_BENCH_OPTIONS.
void set_options(Configuration& config) {
    const char* text = std::getenv("RUVEL_FTP_BENCH_OPTIONS");
    if (text == nullptr) return;
    std::istringstream in(text);
    for (std::string pair; in >> pair;) {
        const auto at = pair.find('=');
        const std::string name = pair.substr(0, at);
        const std::string value = at == std::string::npos ? "true" : pair.substr(at + 1);
        if (value == "true" || value == "false") {
            config.set_value(name, value == "true");
        } else if (name == "ftp-heuristic") {
            std::vector<std::string> values;
            std::istringstream list(value);
            for (std::string v; std::getline(list, v, ',');) values.push_back(v);
            config.set_value(name, values);
        } else if (name == "weight") {
            config.set_value(name, std::stod(value));
        } else if (name == "ftp-diamond") {
            config.set_value(name, std::stol(value));
        } else {
            config.set_value(name, value);
        }
    }
}

// Runs in the child: reads, plans, validates, and writes one line.
std::string solve(const fs::path& domain, const fs::path& problem) {
    if (std::getenv("RUVEL_FTP_BENCH_LOG") != nullptr) log_to_standard_error(INFO);
    Environment env;
    set_options(env.configuration);
    ConcatIfStream joined({domain.string(), problem.string()});
    joined.stream().unsetf(std::ios::skipws);
    PddlParser parser(env);
    auto input = parser.parse(joined.stream());
    const auto t0 = std::chrono::steady_clock::now();
    tp::ftp::FtpPlanner planner(env, input, nullptr);
    auto plan = planner.solve();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::ostringstream out;
    if (!plan) {
        out << "error no plan found";
        return out.str();
    }
    auto tt = std::static_pointer_cast<TimeTriggeredPlan>(plan);
    std::string reason;
    const bool valid = TTValidator(env, input).check_validity(tt, &reason);
    const testing::ReplayResult replay = testing::replay_plan(env, input, plan);
    if (!valid || !replay.ok()) {
        out << "error the plan is refused (expanded " << planner.expanded_states() << ", makespan "
            << static_cast<double>(replay.makespan) << "): validator "
            << (valid ? "valid" : "invalid (" + reason + ")") << ", replay "
            << (replay.ok() ? "valid" : "invalid (" + replay.error + ")");
        return out.str();
    }
    out << "ok " << ms << " " << planner.expanded_states() << " " << static_cast<double>(replay.makespan);
    return out.str();
}

Outcome run_child(const fs::path& domain, const fs::path& problem, long& peak_kb) {
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) {
        outcome.error = "no pipe";
        return outcome;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const char* mb_text = std::getenv("RUVEL_FTP_BENCH_MB");
        const rlim_t bytes = static_cast<rlim_t>(mb_text ? std::atol(mb_text) : 4096) << 20;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        std::string line;
        try {
            line = solve(domain, problem);
        } catch (const std::bad_alloc&) {
            line = "error memory limit reached";
        } catch (const std::exception& e) {
            line = std::string("error ") + e.what();
        }
        [[maybe_unused]] auto written = write(fds[1], line.data(), line.size());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    const char* limit_text = std::getenv("RUVEL_FTP_BENCH_SECONDS");
    const auto limit = std::chrono::seconds(limit_text ? std::atol(limit_text) : 60);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    bool timed_out = false;
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > limit) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    peak_kb = usage.ru_maxrss;
    std::string line;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (timed_out) {
        outcome.error = "time limit reached";
        return outcome;
    }
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "ok") {
        outcome.ok = true;
        in >> outcome.plan_ms >> outcome.expanded >> outcome.makespan;
    } else {
        std::getline(in, outcome.error);
        if (outcome.error.empty()) outcome.error = "the child ended without an answer";
    }
    return outcome;
}

void solve_instance(benchmark::State& state, fs::path domain, fs::path problem) {
    for (auto _ : state) {
        long peak_kb = 0;
        const Outcome o = run_child(domain, problem, peak_kb);
        state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
        if (!o.ok) {
            state.SkipWithError(o.error.c_str());
            break;
        }
        state.SetIterationTime(o.plan_ms / 1000.0);
        state.counters["expanded"] = static_cast<double>(o.expanded);
        state.counters["states_per_s"] = o.plan_ms > 0 ? o.expanded / (o.plan_ms / 1000.0) : 0;
        state.counters["makespan"] = o.makespan;
        state.counters["valid"] = 1;
        state.counters["replay"] = 1;
    }
}

const int registered = register_competition_benchmarks("ftp/", solve_instance);

}  // namespace
