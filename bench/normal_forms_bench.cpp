// The disjunctive normal form of a long conjunction of literals, as the
// temporal planner builds it for its relaxed goal: one literal per goal and
// one per stage of every ground action, so tens of thousands on large
// problems. The time should grow linearly with the number of literals.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/to_nnf.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"

namespace {

using namespace ruvel;

void BM_DnfOfLongConjunction(benchmark::State& bench) {
    Environment env;
    auto& mf = *env.model_factory;
    auto& ef = env.expression_factory;
    std::vector<Node*> literals;
    for (long i = 0; i < bench.range(0); ++i) {
        auto fluent = mf.make_fluent("stage" + std::to_string(i), mf.make_boolean_type(), {}, {});
        Node* reference = ef.make_fluent_reference(fluent, {});
        literals.push_back(i % 2 == 0 ? reference : ef.make_not(reference));
    }
    Node* conjunction = ef.make_and(literals);
    for (auto _ : bench) {
        model::ToDNF dnf(env);
        benchmark::DoNotOptimize(dnf(conjunction));
    }
    bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_DnfOfLongConjunction)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
