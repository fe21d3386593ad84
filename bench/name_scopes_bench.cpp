// Name resolution of many small scopes over a large top level: 50,000
// instances, and actions that each open a parameter scope and a quantifier
// scope. Opening a scope must cost what the scope binds, not what the
// enclosing scopes bind.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"

namespace {

using namespace ruvel;

std::string scoped_problem(int instances, int actions) {
    std::ostringstream out;
    out << "type Location;\n";
    for (int i = 0; i < instances; ++i) out << "instance Location l" << i << ";\n";
    out << "fluent boolean road(Location a, Location b);\n";
    for (int i = 0; i < actions; ++i) {
        out << "action a" << i << "(Location x) {\n"
            << "    duration := 1;\n"
            << "    [start] forall(Location y) { road(x, y) or road(y, l" << i << "); };\n"
            << "};\n";
    }
    return out.str();
}

void BM_ForallScopes(benchmark::State& state) {
    const int actions = static_cast<int>(state.range(0));
    const std::string text = scoped_problem(50'000, actions);
    for (auto _ : state) {
        state.PauseTiming();
        auto env = std::make_unique<Environment>();
        state.ResumeTiming();
        {
            AnmlParser parser(*env);
            std::istringstream in(text);
            benchmark::DoNotOptimize(parser.parse(in).get());
            state.PauseTiming();
        }
        env.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * actions);
}

BENCHMARK(BM_ForallScopes)->Arg(500)->Arg(1'000)->Arg(2'000)->Unit(benchmark::kMillisecond);

}  // namespace
