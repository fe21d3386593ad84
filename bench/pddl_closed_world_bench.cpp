// Closing the initial state of a read PDDL problem: N objects of a type
// "box" derived from "thing", two predicates over "thing" and 2N facts that
// set every one of them true. Every ground fact is looked up once and none is
// added, so the time should grow linearly with N. Reports facts per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "parsers/pddlparser.h"

namespace {

using namespace ruvel;
using namespace ruvel::model;

std::shared_ptr<ProblemInstanceImpl> make_problem(Environment& env, int objects) {
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;
    auto thing = mf.make_user_type("thing");
    auto box = mf.make_user_type("box");
    box->add_base_type(thing);
    auto boolean = mf.make_boolean_type();
    auto clean = mf.make_fluent("clean", boolean, {}, {std::make_shared<ParameterImpl>("x", thing)});
    auto seen = mf.make_fluent("seen", boolean, {}, {std::make_shared<ParameterImpl>("x", thing)});
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* yes = ef.make_boolean_constant(true);
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    std::vector<Node*> facts;
    for (int i = 0; i < objects; ++i) {
        auto object = mf.make_instance("b" + std::to_string(i), box);
        instances.push_back(object);
        Node* ref = ef.make_instance_reference(object);
        for (const auto& fluent : {clean, seen})
            facts.push_back(ef.make_temporal_expression(start, ef.make_assign(ef.make_fluent_reference(fluent, {ref}), yes)));
    }
    return mf.make_problem_instance({}, {clean, seen}, {}, instances, {thing, box}, facts, {}, {});
}

void BM_CloseWorld(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    std::size_t statements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto env = std::make_unique<Environment>();
        auto problem = make_problem(*env, objects);
        state.ResumeTiming();
        statements = close_world(*env, problem)->expressions.size();
        state.PauseTiming();
        problem.reset();
        env.reset();
        state.ResumeTiming();
    }
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["facts_per_s"] =
        benchmark::Counter(2.0 * objects * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_CloseWorld)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
