// Incremental checks on networks of a few hundred time points, the way the
// forward planner uses them: copy a state's network, add a few constraints.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "model/temporal_network.h"

namespace {

using Key = std::pair<ruvel::tp::Event*, unsigned long>;
using DoubleTN = ruvel::TemporalNetwork<Key, double>;
using RationalTN = ruvel::TemporalNetwork<Key, ruvel::rational>;

Key key(unsigned long i) { return {nullptr, i}; }

// Chains of events with durations, some cross links, as a plan prefix would
// have: n points, about 2n constraints.
template <typename TN, typename T>
TN make_network(ruvel::TNInterpreter<Key>& in, unsigned long n) {
    TN tn(ruvel::rational_from_string("0.01"));
    for (unsigned long i = 0; i + 1 < n; ++i) {
        tn.add_le(in, key(i), key(i + 1), static_cast<T>(-static_cast<long>(i % 5 + 1)));
        if (i >= 7) tn.add_le(in, key(i - 7), key(i), static_cast<T>(-static_cast<long>(i % 11)));
    }
    return tn;
}

template <typename TN, typename T>
void BM_CopyAndAddConstraints(benchmark::State& state) {
    const auto n = static_cast<unsigned long>(state.range(0));
    ruvel::TNInterpreter<Key> in;
    const TN base = make_network<TN, T>(in, n);
    unsigned long step = 0;
    for (auto _ : state) {
        TN succ = base;
        // A few new constraints near the start: each raises a long suffix.
        const unsigned long a = (step * 13) % (n / 4), b = a + 3;
        succ.add_le(in, key(a), key(b), static_cast<T>(-7));
        succ.add_le(in, key(b), key(a + 5), static_cast<T>(-1));
        succ.add_le(in, key(n - 1), key(n / 2), static_cast<T>(1000000));
        benchmark::DoNotOptimize(succ.consistent);
        ++step;
    }
}

template <typename TN, typename T>
void BM_AlreadyMetConstraint(benchmark::State& state) {
    const auto n = static_cast<unsigned long>(state.range(0));
    ruvel::TNInterpreter<Key> in;
    TN tn = make_network<TN, T>(in, n);
    const unsigned a = in.get_id(key(0)), b = in.get_id(key(n - 1));
    const ruvel::Bound<T> bound{static_cast<T>(0), false};
    for (auto _ : state) benchmark::DoNotOptimize(tn.incremental_check(a, b, bound));
}

template <typename TN, typename T>
void BM_UnsatCycleOnCopy(benchmark::State& state) {
    const auto n = static_cast<unsigned long>(state.range(0));
    ruvel::TNInterpreter<Key> in;
    const TN base = make_network<TN, T>(in, n);
    for (auto _ : state) {
        TN succ = base;
        succ.add_le(in, key(n - 1), key(0), static_cast<T>(1));
        benchmark::DoNotOptimize(succ.consistent);
    }
}

BENCHMARK_TEMPLATE(BM_CopyAndAddConstraints, DoubleTN, double)->Arg(100)->Arg(300)->Arg(600);
BENCHMARK_TEMPLATE(BM_CopyAndAddConstraints, RationalTN, ruvel::rational)->Arg(100)->Arg(300);
BENCHMARK_TEMPLATE(BM_AlreadyMetConstraint, DoubleTN, double)->Arg(300);
BENCHMARK_TEMPLATE(BM_UnsatCycleOnCopy, DoubleTN, double)->Arg(300);

}  // namespace
