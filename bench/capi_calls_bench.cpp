// The cost of the C interface's short calls, which a host makes by the
// million when it builds or walks a problem call by call: each converts its
// handles (the environment, expressions, shared objects), checks that they
// belong to a live environment, does little else and hands a handle back.
// Every benchmark runs on one thread and on four, each thread in an
// environment of its own, so that what the threads share shows.
//
// Usage: capi_calls_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ruvel/api/ruvel.h"

namespace {

// An environment with a boolean fluent of one integer parameter, its
// reference to the constant 3, and a conjunction of two fluent references.
struct Setting {
    ruvel_env env = ruvel_env_new();
    ruvel_type boolean = ruvel_boolean_type(env);
    ruvel_type integer = ruvel_integer_type(env);
    ruvel_param n = ruvel_parameter_new("n", integer);
    ruvel_fluent fluent = ruvel_fluent_new(env, "f", boolean, nullptr, 0, &n, 1);
    ruvel_expr three = ruvel_expr_make_integer_constant(env, 3);
    ruvel_expr four = ruvel_expr_make_integer_constant(env, 4);
    ruvel_expr f3 = ruvel_expr_make_fluent_reference(env, fluent, &three, 1);
    ruvel_expr f4 = ruvel_expr_make_fluent_reference(env, fluent, &four, 1);
    ruvel_expr both = ruvel_expr_make_and(env, f3, f4);

    Setting() = default;
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;
    ~Setting() {
        ruvel_fluent_destroy(fluent);
        ruvel_parameter_destroy(n);
        ruvel_type_destroy(integer);
        ruvel_type_destroy(boolean);
        ruvel_env_destroy(env);
    }
};

void check(benchmark::State& state, bool ok) {
    if (!ok) state.SkipWithError(ruvel_get_last_error_message());
}

// An expression maker on two expressions that are interned already.
void MakeAnd(benchmark::State& state) {
    Setting s;
    for (auto _ : state) benchmark::DoNotOptimize(ruvel_expr_make_and(s.env, s.f3, s.f4));
    check(state, !ruvel_expr_is_error(ruvel_expr_make_and(s.env, s.f3, s.f4)));
}

// A new node each call: the maker interns it and hands out its first
// handle. Each round makes 1,000 in a fresh environment, so that the rounds
// cost the same however many there are; the time is per node.
void MakeNewConstant(benchmark::State& state) {
    constexpr long kNodes = 1000;
    bool made = true;
    for (auto _ : state) {
        state.PauseTiming();
        ruvel_env env = ruvel_env_new();
        state.ResumeTiming();
        for (long i = 0; i < kNodes; ++i) made &= !ruvel_expr_is_error(ruvel_expr_make_integer_constant(env, i));
        state.PauseTiming();
        ruvel_env_destroy(env);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    check(state, made);
}

// A reference: a shared-object handle, an array of expressions and the
// environment.
void MakeFluentReference(benchmark::State& state) {
    Setting s;
    for (auto _ : state) benchmark::DoNotOptimize(ruvel_expr_make_fluent_reference(s.env, s.fluent, &s.three, 1));
    check(state, !ruvel_expr_is_error(s.f3));
}

// A walk down an expression: a call on an expression alone.
void GetChild(benchmark::State& state) {
    Setting s;
    for (auto _ : state) benchmark::DoNotOptimize(ruvel_expr_get_child(s.both, 1));
    check(state, ruvel_expr_equality(ruvel_expr_get_child(s.both, 1), s.f4) == 1);
}

// An inspection that takes the environment and an expression.
void IsAnd(benchmark::State& state) {
    Setting s;
    for (auto _ : state) benchmark::DoNotOptimize(ruvel_expr_is_and(s.env, s.both));
    check(state, ruvel_expr_is_and(s.env, s.both) == 1);
}

// A call on a shared-object handle alone.
void FluentArity(benchmark::State& state) {
    Setting s;
    for (auto _ : state) benchmark::DoNotOptimize(ruvel_fluent_get_arity(s.fluent));
    check(state, ruvel_fluent_get_arity(s.fluent) == 1);
}

// A printed text: the conversion next to the printing and the copy.
void ExpressionText(benchmark::State& state) {
    Setting s;
    for (auto _ : state) std::free(ruvel_expr_get_anml(s.both));
    char* text = ruvel_expr_get_anml(s.both);
    check(state, text != nullptr);
    std::free(text);
}

// Equality and hash read the handles alone.
void EqualityAndHash(benchmark::State& state) {
    Setting s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ruvel_expr_equality(s.f3, s.f4));
        benchmark::DoNotOptimize(ruvel_expr_get_hash(s.f3));
    }
}

#define RUVEL_CALL_BENCH(name) BENCHMARK(name)->Threads(1)->Threads(4)

RUVEL_CALL_BENCH(MakeAnd);
RUVEL_CALL_BENCH(MakeNewConstant);
RUVEL_CALL_BENCH(MakeFluentReference);
RUVEL_CALL_BENCH(GetChild);
RUVEL_CALL_BENCH(IsAnd);
RUVEL_CALL_BENCH(FluentArity);
RUVEL_CALL_BENCH(ExpressionText);
RUVEL_CALL_BENCH(EqualityAndHash);

}  // namespace
