// Grounding a generated problem: robots drive between locations over a road
// map; move(r: robot, from: loc, to: loc) has robots * locations^2 ground
// actions (10 * 100 * 100 = 10^5 by default). Reports the time of
// get_result_problem() and the process's peak resident memory. With
// `folding`, move also needs `at(r, from) or from == to` and `not (from ==
// to) or road(to, from)`, which fold on every tuple, and on those with from
// equal to to to a condition that no longer reads what it names: the grounder
// keeps those reads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "compilers/grounder.h"
#include "core/expression_factory.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"

namespace {

using namespace ruvel;
using namespace ruvel::model;

// Declares the types, instances and fluents through env's factories, then builds one lifted action
// over them. The expressions are raw Node pointers obtained from env's expression factory, so the
// caller keeps env alive for as long as it uses the problem.
std::shared_ptr<ProblemInstanceImpl> make_problem(Environment& env, int robots, int locations, bool folding) {
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;
    auto robot = mf.make_user_type("robot");
    auto loc = mf.make_user_type("loc");
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (int i = 0; i < robots; ++i) instances.push_back(mf.make_instance("r" + std::to_string(i), robot));
    for (int i = 0; i < locations; ++i) instances.push_back(mf.make_instance("l" + std::to_string(i), loc));
    auto boolean = mf.make_boolean_type();
    auto at = mf.make_fluent("at", boolean, {},
                             {std::make_shared<ParameterImpl>("r", robot), std::make_shared<ParameterImpl>("l", loc)});
    auto road = mf.make_fluent("road", boolean, {},
                               {std::make_shared<ParameterImpl>("a", loc), std::make_shared<ParameterImpl>("b", loc)});
    auto energy = mf.make_fluent("energy", mf.make_integer_type(), {}, {std::make_shared<ParameterImpl>("r", robot)});
    auto r = std::make_shared<ParameterImpl>("r", robot);
    auto from = std::make_shared<ParameterImpl>("from", loc);
    auto to = std::make_shared<ParameterImpl>("to", loc);
    // The action's own parameters, separate objects from the fluents' parameters even where the
    // names match. The same three objects must go to make_action below, since the body refers to
    // them through these nodes.
    Node* rr = ef.make_parameter_reference(r);
    Node* fr = ef.make_parameter_reference(from);
    Node* tr = ef.make_parameter_reference(to);
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* end = ef.make_point_interval(ef.make_end_anchor());
    // Conditions, effects and the duration share one list; only the form of each expression and
    // its start or end interval tell them apart.
    std::vector<Node*> expressions = {
        ef.make_temporal_expression(start, ef.make_fluent_reference(at, {rr, fr})),
        ef.make_temporal_expression(start, ef.make_fluent_reference(road, {fr, tr})),
        ef.make_temporal_expression(start, ef.make_ge(ef.make_fluent_reference(energy, {rr}), ef.make_integer_constant(1))),
        ef.make_temporal_expression(start, ef.make_assign(ef.make_fluent_reference(at, {rr, fr}), ef.make_boolean_constant(false))),
        ef.make_temporal_expression(end, ef.make_assign(ef.make_fluent_reference(at, {rr, tr}), ef.make_boolean_constant(true))),
        ef.make_temporal_expression(end, ef.make_decrease(ef.make_fluent_reference(energy, {rr}), ef.make_integer_constant(1))),
        ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(5)),
    };
    // For from = to = l3, the first disjunction is true whatever at(r0, l3) holds, and the second
    // comes down to road(l3, l3). For from = l3 and to = l4, the first comes down to at(r0, l3)
    // and the second is true.
    if (folding) {
        Node* same = ef.make_equals(fr, tr);
        expressions.push_back(ef.make_temporal_expression(start, ef.make_or(ef.make_fluent_reference(at, {rr, fr}), same)));
        expressions.push_back(
            ef.make_temporal_expression(start, ef.make_or(ef.make_not(same), ef.make_fluent_reference(road, {tr, fr}))));
    }
    auto move = mf.make_action("move", {}, false, {r, from, to}, expressions, {});
    return mf.make_problem_instance({move}, {at, road, energy}, {}, instances, {robot, loc}, {}, {}, {});
}

void BM_GroundMoves(benchmark::State& state) {
    const int robots = static_cast<int>(state.range(0));
    const int locations = static_cast<int>(state.range(1));
    const bool folding = state.range(2) != 0;
    std::size_t ground_actions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed inside the loop while the timer is paused.
        auto env = std::make_unique<Environment>();
        auto problem = make_problem(*env, robots, locations, folding);
        auto grounder = std::make_unique<Grounder>(problem, false, true);
        state.ResumeTiming();
        // The count is copied out here because the grounder and the problem are released before it
        // is reported.
        ground_actions = grounder->get_result_problem()->actions.size();
        state.PauseTiming();
        // Teardown stays out of the measured time. The environment goes last, after the objects
        // built from it, and the timer must be running again when the loop body ends.
        grounder.reset();
        problem.reset();
        env.reset();
        state.ResumeTiming();
    }
    // The peak covers the whole process and never falls, so a run also reports memory reached by
    // earlier runs in the same process. For a figure of its own, run a case alone.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["ground_actions"] = static_cast<double>(ground_actions);
    // Linux gives ru_maxrss in KiB: 204800 becomes 200 MiB.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Arguments are robots, locations and folding: 10 * 10 * 10 = 1000 tuples first, then 100000
// without and with folding. The small case comes first, so its peak is not hidden by the larger
// ones.
BENCHMARK(BM_GroundMoves)
    ->Args({10, 10, 0})
    ->Args({10, 100, 0})
    ->Args({10, 100, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
