// Evaluation of a condition over many search states, as a planner's inner
// loop does it: one fresh evaluator per state; plus the hashing and copying
// of states that closed lists and successor generation perform.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/search_state.h"

namespace {

using namespace ruvel;

// `width` integer fluents v0.. and a fluent cell(i: [0, width - 1]); the
// condition is and over k of (v_k + cell(k) > k) and (cell(v_0 mod width) >= 0),
// so that it reads every fluent and evaluates an argument from the state.
struct World {
    // The width must be at least 1: with 0 the value range would run from 0 to -1, and
    // fluents.front() below would read an empty vector.
    explicit World(std::size_t width, std::size_t states) {
        auto& mf = *env.model_factory;
        auto& ef = env.expression_factory;
        // The same type serves as the value of every fluent and as the parameter of cell, so any
        // value of v_0 is a legal argument. For width 8 both run from 0 to 7.
        auto values = mf.make_integer_type(integer(0), integer(long(width) - 1));
        auto slot = std::make_shared<model::ParameterImpl>("i", values);
        cell = mf.make_fluent("cell", values, {}, {slot});
        std::vector<Node*> conjuncts;
        for (std::size_t k = 0; k < width; ++k) {
            auto v = mf.make_fluent("v" + std::to_string(k), values, {}, {});
            fluents.push_back(v);
            Node* vk = ef.make_fluent_reference(v, {});
            Node* ck = ef.make_fluent_reference(cell, {ef.make_integer_constant(integer(long(k)))});
            // The size before each insertion is the next free position, so v_k gets 2k and cell(k)
            // gets 2k + 1: for k = 3, positions 6 and 7.
            index.emplace(vk, index.size());
            index.emplace(ck, index.size());
            // With k = 3, values 2 and 1 give 3 > 3, which is false, while 2 and 2 give 4 > 3,
            // which is true.
            conjuncts.push_back(ef.make_gt(ef.make_plus(vk, ck), ef.make_integer_constant(integer(long(k)))));
        }
        Node* v0 = ef.make_fluent_reference(fluents.front(), {});
        // The argument is v_0 itself, without a modulo, because its values already lie within the
        // range of cell. The evaluator has to read v_0 before it knows which cell to look up.
        conjuncts.push_back(ef.make_ge(ef.make_fluent_reference(cell, {v0}), ef.make_integer_constant(integer(0))));
        condition = ef.make_and(conjuncts);

        // The fixed seed starts the generator from the same point in every run.
        std::mt19937 random(42);
        std::uniform_int_distribution<long> value(0, long(width) - 1);
        for (std::size_t s = 0; s < states; ++s) {
            // States are sized by the index, so they can only be built once the loop above has
            // entered every fluent.
            SearchState state(index.size(), 1);
            for (const auto& [fluent, position] : index) {
                state.set_value(index, fluent, ef.make_integer_constant(integer(value(random))));
            }
            // The parameter of the same name hides the member, hence the explicit this.
            this->states.push_back(state);
        }
    }

    // Declared first, so that it is destroyed last, after the fluents, index and states built from
    // its factories.
    Environment env;
    std::shared_ptr<model::FluentImpl> cell;
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    FluentIndex index;
    Node* condition;
    std::vector<SearchState> states;
};

void BM_EvaluateConditionPerState(benchmark::State& bench) {
    World world(static_cast<std::size_t>(bench.range(0)), 256);
    std::size_t i = 0;
    for (auto _ : bench) {
        const SearchState& state = world.states[i++ % world.states.size()];
        // Built inside the timed loop, so its construction counts towards the cost per state.
        ExpressionEvaluator evaluator(world.env, world.index, state);
        benchmark::DoNotOptimize(evaluator(world.condition));
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_EvaluateConditionPerState)->Arg(8)->Arg(64);

void BM_EvaluateConditionFromMap(benchmark::State& bench) {
    World world(static_cast<std::size_t>(bench.range(0)), 64);
    std::vector<ExpressionEvaluatorFromMap::ValueMap> maps;
    for (const auto& state : world.states) {
        ExpressionEvaluatorFromMap::ValueMap map;
        // Rekeys each state's values by fluent node before timing starts, so the loop measures
        // evaluation from a map and not the filling of it.
        for (const auto& [fluent, position] : world.index) map.emplace(fluent, state.value(position));
        maps.push_back(std::move(map));
    }
    std::size_t i = 0;
    for (auto _ : bench) {
        ExpressionEvaluatorFromMap evaluator(world.env, maps[i++ % maps.size()]);
        benchmark::DoNotOptimize(evaluator(world.condition));
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_EvaluateConditionFromMap)->Arg(8)->Arg(64);

void BM_StateHashAndEquality(benchmark::State& bench) {
    World world(static_cast<std::size_t>(bench.range(0)), 256);
    std::size_t i = 0;
    for (auto _ : bench) {
        const SearchState& a = world.states[i % world.states.size()];
        // The neighbour wraps round: state 255 is compared with state 0.
        const SearchState& b = world.states[(i + 1) % world.states.size()];
        ++i;
        benchmark::DoNotOptimize(a.hash());
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(BM_StateHashAndEquality)->Arg(8)->Arg(64);

void BM_SuccessorCopyAndOverride(benchmark::State& bench) {
    World world(static_cast<std::size_t>(bench.range(0)), 16);
    Node* target = world.env.expression_factory.make_fluent_reference(world.fluents.front(), {});
    Node* value = world.env.expression_factory.make_integer_constant(integer(1));
    std::size_t i = 0;
    for (auto _ : bench) {
        // Overriding a copy leaves the world's states unchanged for later rounds. The value 1 is
        // within range for both widths, 8 and 64.
        SearchState successor(world.states[i++ % world.states.size()]);
        successor.override_value(world.index, target, value);
        benchmark::DoNotOptimize(successor.hash());
    }
}
BENCHMARK(BM_SuccessorCopyAndOverride)->Arg(8)->Arg(64);

}  // namespace
