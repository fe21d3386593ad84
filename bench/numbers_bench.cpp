// Exact numbers where the input chooses their count or size: interning many
// distinct fractions as constants and as bounds of numeric types (the
// factory's tables), and folding a square root to many decimal digits.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/numbers.h"
#include "model/environment.h"
#include "model/model_factory.h"

namespace {

using namespace ruvel;

// `count` distinct fractions in (-1, 1), each made a constant and the bound
// of a type [-q, q].
void BM_InternFractions(benchmark::State& state) {
    const long count = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto env = std::make_unique<Environment>();
        state.ResumeTiming();
        for (long i = 1; i <= count; ++i) {
            const rational q(integer(i), integer(i + 1));
            benchmark::DoNotOptimize(env->expression_factory.make_rational_constant(q));
            benchmark::DoNotOptimize(env->model_factory->make_rational_type(-q, q));
        }
        state.PauseTiming();
        env.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// sqrt(2, digits) folded to a constant.
void BM_SqrtDigits(benchmark::State& state) {
    const long digits = state.range(0);
    Environment env;
    auto& ef = env.expression_factory;
    Node* root = ef.make_sqrt(ef.make_integer_constant(integer(2)), ef.make_integer_constant(integer(digits)));
    for (auto _ : state) {
        model::ExpressionSimplifier simplifier(env);
        benchmark::DoNotOptimize(simplifier(root));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["digits"] = static_cast<double>(digits);
}

BENCHMARK(BM_InternFractions)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqrtDigits)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
