// The forward temporal planner on every competition instance of
// shared/benchmarks/pddl and shared/benchmarks/pddl-adapted, with the default
// options. Each instance runs once, in a child process of its own, so that
// its peak memory is its own and a run that does not end within its CPU time
// (the variable RUVEL_FTP_BENCH_SECONDS, 60 by default) or needs more memory
// (the variable RUVEL_FTP_BENCH_MB, 4096 by default) is stopped without
// stopping the others.
//
// Times are CPU times of the planning thread (building the planner and
// searching, not reading), so that runs on a shared machine stay comparable.
// Per instance:
//   expanded, made      states expanded, and states put on the open lists;
//   expanded_per_s,
//   made_per_s          both per CPU second;
//   live_peak           the most states the search held at once;
//   bytes_per_live      growth of the peak resident memory while planning,
//                       divided by live_peak;
//   peak_MB             the child's peak resident memory;
//   makespan, valid,
//   replay              the plan's makespan, and 1 when the library's
//                       validator and the independent replay of the tests
//                       accept it (the replay also refuses interfering
//                       happenings closer than the plan epsilon).
// A run stopped by its CPU time still reports its rates, labelled "time limit
// reached"; any other failure (no plan, an error, a plan either check refuses,
// the memory limit) is reported as the benchmark's error, with both verdicts.
//
// RUVEL_FTP_BENCH_DIGEST=FILE appends one line per instance to FILE: the
// instance, its expanded and made states, and a digest of the plan printed
// with exact times ("unsolved" for a run stopped by its time). Two builds
// that search alike write the same lines; bench/ftp_digest.sh compares them.
//
// The problems are looked for in the folder named by RUVEL_BENCHMARKS, else
// in a "shared/benchmarks" folder above the working directory or the source.
// RUVEL_FTP_BENCH_LOG=1 sends the planner's progress records (states expanded
// per second) to standard error, also for runs that end at the time limit.
// RUVEL_FTP_BENCH_OPTIONS may set options for every run, as space-separated
// name=value pairs (a list option takes its values separated by commas):
//   RUVEL_FTP_BENCH_OPTIONS="ftp-heuristic=hff,hadd weight=0.8 weak-equality=true"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    bool cut = false;  // stopped by its CPU time
    std::string error;
    double cpu_ms = 0;
    unsigned long expanded = 0;
    unsigned long made = 0;
    unsigned long live_peak = 0;
    long grown_kb = 0;
    double makespan = 0;
    std::string digest;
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

double cpu_ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 64-bit FNV-1a of a text, in hexadecimal.
std::string digest_of(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016" PRIx64, h);
    return buffer;
}

// What the child measures, shared with its watchdog thread.
struct Measure {
    clockid_t clock{};
    double cpu0 = 0;
    long kb0 = 0;
    std::atomic<const tp::ftp::FtpPlanner*> planner{nullptr};
    // Set when planning has ended: the watchdog then lets the child finish.
    std::atomic<bool> done{false};
};

// "<cpu ms> <expanded> <made> <live peak> <grown kb>" of the run so far.
std::string figures(const Measure& m) {
    const tp::ftp::FtpPlanner* p = m.planner.load();
    std::ostringstream out;
    out << cpu_ms(m.clock) - m.cpu0 << " " << (p ? p->expanded_states() : 0) << " " << (p ? p->made_states() : 0)
        << " " << (p ? p->peak_live_states() : 0) << " " << peak_kb() - m.kb0;
    return out.str();
}

// Stops the child once the planning thread has used its CPU time, after
// writing the figures so far.
void watch(const Measure& m, double limit_ms, int fd) {
    while (cpu_ms(m.clock) - m.cpu0 < limit_ms) {
        if (m.done) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (m.done) return;
    const std::string line = "cut " + figures(m);
    [[maybe_unused]] auto written = write(fd, line.data(), line.size());
    _exit(0);
}

// Runs in the child: reads, plans, validates, and writes one line.
std::string solve(const fs::path& domain, const fs::path& problem, int fd) {
    if (std::getenv("RUVEL_FTP_BENCH_LOG") != nullptr) log_to_standard_error(INFO);
    Environment env;
    set_options(env.configuration);
    ConcatIfStream joined({domain.string(), problem.string()});
    joined.stream().unsetf(std::ios::skipws);
    PddlParser parser(env);
    auto input = parser.parse(joined.stream());

    // Lives as long as the child, which the watchdog may outlive a little.
    static Measure m;
    pthread_getcpuclockid(pthread_self(), &m.clock);
    m.kb0 = peak_kb();
    m.cpu0 = cpu_ms(m.clock);
    const char* limit_text = std::getenv("RUVEL_FTP_BENCH_SECONDS");
    const double limit_ms = 1000.0 * (limit_text ? std::atof(limit_text) : 60.0);
    std::thread(watch, std::cref(m), limit_ms, fd).detach();

    tp::ftp::FtpPlanner planner(env, input, nullptr);
    m.planner = &planner;
    auto plan = planner.solve();
    const std::string done = figures(m);
    m.done = true;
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
    env.configuration.set_value("rational-precision", true);
    std::ostringstream text;
    tt->print(text);
    out << "ok " << done << " " << static_cast<double>(replay.makespan) << " " << digest_of(text.str());
    return out.str();
}

Outcome run_child(const fs::path& domain, const fs::path& problem, long& peak) {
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
            line = solve(domain, problem, fds[1]);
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
    // A child that stops getting CPU time (swapping, a stuck machine) is
    // killed after a generous wall-clock time.
    const char* limit_text = std::getenv("RUVEL_FTP_BENCH_SECONDS");
    const auto limit = std::chrono::seconds(4 * (limit_text ? std::atol(limit_text) : 60) + 60);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    rusage usage{};
    bool killed = false;
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() - start > limit) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    peak = usage.ru_maxrss;
    std::string line;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    if (killed) {
        outcome.error = "wall-clock limit reached";
        return outcome;
    }
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "ok" || word == "cut") {
        outcome.ok = true;
        outcome.cut = word == "cut";
        in >> outcome.cpu_ms >> outcome.expanded >> outcome.made >> outcome.live_peak >> outcome.grown_kb;
        if (!outcome.cut) in >> outcome.makespan >> outcome.digest;
    } else {
        std::getline(in, outcome.error);
        if (outcome.error.empty()) outcome.error = "the child ended without an answer";
    }
    return outcome;
}

void write_digest(const std::string& name, const Outcome& o) {
    const char* file = std::getenv("RUVEL_FTP_BENCH_DIGEST");
    if (file == nullptr) return;
    std::ofstream out(file, std::ios::app);
    out << name << " ";
    if (o.cut)
        out << "unsolved\n";
    else
        out << "expanded=" << o.expanded << " made=" << o.made << " plan=" << o.digest << "\n";
}

void solve_instance(benchmark::State& state, fs::path domain, fs::path problem) {
    const std::string name =
        domain.parent_path().parent_path().filename().string() + "/" + domain.parent_path().filename().string() +
        "/" + problem.stem().string();
    for (auto _ : state) {
        long peak = 0;
        const Outcome o = run_child(domain, problem, peak);
        state.counters["peak_MB"] = static_cast<double>(peak) / 1024.0;
        if (!o.ok) {
            state.SkipWithError(o.error.c_str());
            break;
        }
        write_digest(name, o);
        const double seconds = o.cpu_ms / 1000.0;
        state.SetIterationTime(seconds);
        state.counters["expanded"] = static_cast<double>(o.expanded);
        state.counters["made"] = static_cast<double>(o.made);
        state.counters["expanded_per_s"] = seconds > 0 ? o.expanded / seconds : 0;
        state.counters["made_per_s"] = seconds > 0 ? o.made / seconds : 0;
        state.counters["live_peak"] = static_cast<double>(o.live_peak);
        state.counters["bytes_per_live"] =
            o.live_peak > 0 ? 1024.0 * static_cast<double>(o.grown_kb) / static_cast<double>(o.live_peak) : 0;
        if (o.cut) {
            state.SetLabel("time limit reached");
        } else {
            state.counters["makespan"] = o.makespan;
            state.counters["valid"] = 1;
            state.counters["replay"] = 1;
        }
    }
}

const int registered = register_competition_benchmarks("ftp/", solve_instance);

}  // namespace
