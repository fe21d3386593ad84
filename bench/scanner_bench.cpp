// Reading texts made of one very long token: a PDDL comment line and an ANML
// identifier of a few megabytes. The scanner holds the whole token in its
// buffer, so the rate shows whether refilling the buffer stays linear.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anmlparser.h"
#include "parsers/pddlparser.h"

namespace {

using namespace ruvel;

template <typename Parser>
void read_text(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        Environment env;
        Parser parser(env);
        std::istringstream in(text);
        benchmark::DoNotOptimize(parser.parse(in).get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_LongPddlComment(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    read_text<PddlParser>(state, ";" + std::string(size, 'x') + "\n(define (domain d))\n");
}

void BM_LongAnmlIdentifier(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    read_text<AnmlParser>(state, "fluent boolean f" + std::string(size, 'x') + ";\n");
}

BENCHMARK(BM_LongPddlComment)->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongAnmlIdentifier)->Arg(1 << 20)->Arg(2 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
