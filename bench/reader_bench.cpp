// Reading generated problems: robots on a road map whose statements are
// mostly initial facts, as in large competition problems. BM_Read* is the
// full reading (scanning, grammar, name resolution, type checking and, for
// PDDL, the closed world); BM_Grammar* stops after the grammar, with every
// name still unresolved. Each run reads a file written once per size and
// reports bytes per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"
#include "parsers/pddlparser.h"

namespace {

using namespace ruvel;

// Enough locations that `facts` distinct roads l_i -> l_j exist.
int locations_for(int facts) { return static_cast<int>(std::ceil(std::sqrt(facts * 1.25))) + 1; }

// The road facts are the pairs (i, j) with j != i, taken row by row.
template <typename Emit>
void for_each_road(int facts, int locations, Emit emit) {
    int made = 0;
    for (int i = 0; i < locations && made < facts; ++i) {
        for (int j = 0; j < locations && made < facts; ++j) {
            if (i == j) continue;
            emit(i, j);
            ++made;
        }
    }
}

// An ANML problem of about `statements` statements.
std::string anml_problem(int statements) {
    const int robots = 50;
    const int locations = locations_for(statements);
    std::ostringstream out;
    out << "type Location;\ntype Robot;\n";
    for (int i = 0; i < locations; ++i) out << "instance Location l" << i << ";\n";
    for (int i = 0; i < robots; ++i) out << "instance Robot r" << i << ";\n";
    out << "fluent boolean at(Robot r, Location l);\n"
           "fluent boolean road(Location a, Location b);\n"
           "fluent integer[0, 1000] fuel(Robot r);\n"
           "action move(Robot r, Location a, Location b) {\n"
           "    duration := 5;\n"
           "    [start] at(r, a);\n"
           "    [start] road(a, b);\n"
           "    [start] fuel(r) >= 1;\n"
           "    [start] at(r, a) := false;\n"
           "    [end] at(r, b) := true;\n"
           "    [end] fuel(r) :-= 1;\n"
           "};\n";
    for (int i = 0; i < robots; ++i) {
        out << "[start] fuel(r" << i << ") := 100;\n";
        out << "goal [end] at(r" << i << ", l" << (i * 7) % locations << ");\n";
    }
    const int facts = statements - locations - 3 * robots - 6;
    for_each_road(facts, locations,
                  [&](int i, int j) { out << "[start] road(l" << i << ", l" << j << ") := true;\n"; });
    return out.str();
}

// A PDDL domain and problem of about `facts` initial facts. With
// `other_case`, the objects are declared in upper case ("L0", "R0") and
// written in lower case everywhere else, as PDDL, whose names do not depend
// on case, allows: every name met is then found through its folded spelling.
std::string pddl_problem(int facts, bool other_case = false) {
    const int robots = 50;
    const int locations = locations_for(facts);
    std::ostringstream out;
    out << "(define (domain roads)\n"
           "  (:requirements :typing :durative-actions :fluents)\n"
           "  (:types robot location)\n"
           "  (:predicates (at_ ?r - robot ?l - location) (road ?a ?b - location))\n"
           "  (:functions (fuel ?r - robot))\n"
           "  (:durative-action move\n"
           "    :parameters (?r - robot ?a ?b - location)\n"
           "    :duration (= ?duration 5)\n"
           "    :condition (and (at start (at_ ?r ?a)) (at start (road ?a ?b)) (at start (>= (fuel ?r) 1)))\n"
           "    :effect (and (at start (not (at_ ?r ?a))) (at end (at_ ?r ?b)) (at end (= (fuel ?r) (- (fuel ?r) 1))))))\n";
    out << "(define (problem roads-" << facts << ")\n  (:domain roads)\n  (:objects\n";
    const char* location = other_case ? "L" : "l";
    const char* robot = other_case ? "R" : "r";
    for (int i = 0; i < locations; ++i) out << "    " << location << i << " - location\n";
    for (int i = 0; i < robots; ++i) out << "    " << robot << i << " - robot\n";
    out << "  )\n  (:init\n";
    for (int i = 0; i < robots; ++i) out << "    (= (fuel r" << i << ") 100)\n";
    for_each_road(facts - robots, locations, [&](int i, int j) { out << "    (road l" << i << " l" << j << ")\n"; });
    out << "  )\n  (:goal (and";
    for (int i = 0; i < robots; ++i) out << " (at_ r" << i << " l" << (i * 7) % locations << ")";
    out << "))\n  (:metric minimize (total-time)))\n";
    return out.str();
}

// Writes the text to a file of its own, removed with the object.
class TextFile {
public:
    TextFile(const std::string& name, const std::string& text) : path_("/tmp/ruvel_reader_bench_" + name) {
        std::ofstream(path_) << text;
    }
    ~TextFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads the file with `full` parse(), otherwise with the grammar's read().
template <typename Parser>
void read_file(benchmark::State& state, const std::string& name, const std::string& text, bool full) {
    TextFile file(name, text);
    for (auto _ : state) {
        state.PauseTiming();
        auto env = std::make_unique<Environment>();
        state.ResumeTiming();
        {
            Parser parser(*env);
            std::ifstream in(file.path());
            auto problem = full ? parser.parse(in) : parser.read(in);
            benchmark::DoNotOptimize(problem.get());
            state.PauseTiming();
        }
        env.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_ReadAnml(benchmark::State& state) {
    read_file<AnmlParser>(state, "anml", anml_problem(static_cast<int>(state.range(0))), true);
}

void BM_ReadPddl(benchmark::State& state) {
    read_file<PddlParser>(state, "pddl", pddl_problem(static_cast<int>(state.range(0))), true);
}

void BM_ReadPddlOtherCase(benchmark::State& state) {
    read_file<PddlParser>(state, "pddl_other_case", pddl_problem(static_cast<int>(state.range(0)), true), true);
}

void BM_GrammarAnml(benchmark::State& state) {
    read_file<AnmlParser>(state, "anml_grammar", anml_problem(static_cast<int>(state.range(0))), false);
}

void BM_GrammarPddl(benchmark::State& state) {
    read_file<PddlParser>(state, "pddl_grammar", pddl_problem(static_cast<int>(state.range(0))), false);
}

BENCHMARK(BM_ReadAnml)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPddl)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPddlOtherCase)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrammarAnml)->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrammarPddl)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
