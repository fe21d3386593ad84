// Small ground problems for the heuristic tests: boolean fluents a..h, an
// integer fluent n in [0, 5], a robot-valued fluent pos, a boolean at(robot),
// two robots, and helpers that write actions, problems, fluent indexes and
// states briefly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "heuristics/classical_action.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/search_state.h"
#include "model/user_type.h"

namespace ruvel::testing {

using model::ActionImpl;
using model::FluentImpl;
using ActionPtr = std::shared_ptr<ActionImpl>;

// An instantaneous action: its name, conditions and effects, all at start.
struct Step {
    std::string name;
    std::vector<Node*> conditions;
    std::vector<Node*> effects;
};

// Tests and helpers compare expressions by pointer: building the same expression twice through
// `ef` is expected to give the same node. A heuristic under test must therefore be given this
// fixture's `env`, or its nodes would not match those made here.
class HeuristicTest : public ::testing::Test {
protected:
    HeuristicTest() : mf(*env.model_factory), ef(env.expression_factory) {
        boolean = mf.make_boolean_type();
        robot = mf.make_user_type("robot");
        r1 = mf.make_instance("r1", robot);
        r2 = mf.make_instance("r2", robot);
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
            booleans[name] = mf.make_fluent(name, boolean, {}, {});
        }
        // Tests rely on these bounds. From n = 0 an effect n + 3 gives 3, and then 6 is dropped,
        // so n > 3 stays out of reach.
        n = mf.make_fluent("n", mf.make_integer_type(integer(0), integer(5)), {}, {});
        pos = mf.make_fluent("pos", robot, {}, {});
        at = mf.make_fluent("at", boolean, {}, {std::make_shared<model::ParameterImpl>("r", robot)});
    }

    // A name other than a..h throws std::out_of_range from the map lookup instead of making a new
    // fluent.
    Node* v(const std::string& name) { return ef.make_fluent_reference(booleans.at(name), {}); }
    Node* nv() { return ef.make_fluent_reference(n, {}); }
    Node* posv() { return ef.make_fluent_reference(pos, {}); }
    // The argument may be an instance, which gives a ground fluent such as at(r1), or an
    // expression such as pos, which leaves the fluent changed dependent on the state.
    Node* at_of(Node* who) { return ef.make_fluent_reference(at, {who}); }
    Node* inst(const std::shared_ptr<model::InstanceImpl>& i) { return ef.make_instance_reference(i); }
    Node* t() { return ef.make_boolean_constant(true); }
    Node* f() { return ef.make_boolean_constant(false); }
    Node* i(long k) { return ef.make_integer_constant(integer(k)); }
    Node* q(long num, long den) { return ef.make_rational_constant(rational(integer(num), integer(den))); }
    Node* no(Node* x) { return ef.make_not(x); }
    Node* eq(Node* x, Node* y) { return ef.make_equals(x, y); }
    Node* both(Node* x, Node* y) { return ef.make_and(x, y); }
    Node* either(Node* x, Node* y) { return ef.make_or(x, y); }
    // The assignment carries no time of its own; `step` puts it at start, while callers of
    // `action` must do so themselves.
    Node* set(Node* target, Node* value) { return ef.make_assign(target, value); }
    Node* start() { return ef.make_start_anchor(); }
    Node* end() { return ef.make_end_anchor(); }
    Node* at_time(Node* time, Node* body) { return ef.make_temporal_expression(ef.make_point_interval(time), body); }
    Node* at_start(Node* body) { return at_time(start(), body); }
    Node* at_end(Node* body) { return at_time(end(), body); }

    // Takes expressions that already carry their times, conditions and effects in one list. Use it
    // directly when an action needs simulated effects, which `step` cannot pass on.
    ActionPtr action(const std::string& name, const std::vector<Node*>& expressions,
                     const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& simulated = {}) {
        return mf.make_action(name, {}, false, {}, expressions, simulated);
    }
    // An instantaneous action: conditions at start, effects at start.
    ActionPtr step(const std::string& name, const std::vector<Node*>& conditions, const std::vector<Node*>& effects) {
        std::vector<Node*> expressions;
        for (Node* c : conditions) expressions.push_back(at_start(c));
        for (Node* e : effects) expressions.push_back(at_start(e));
        return action(name, expressions);
    }
    // Fills in only the time and the fluents, with no values for them; the relaxation then lets
    // each such fluent take every value of its type.
    std::shared_ptr<model::SimulatedEffectImpl> simulated(const std::vector<Node*>& fluents) {
        auto effect = std::make_shared<model::SimulatedEffectImpl>();
        effect->timing = ef.make_point_interval(start());
        effect->fluents = fluents;
        return effect;
    }
    std::shared_ptr<model::ProblemInstanceImpl> problem(const std::vector<ActionPtr>& actions) {
        // Only the fixture's own fluents are listed. One that a test makes itself, such as an
        // unbounded counter, appears in the actions and the index but not here.
        std::vector<std::shared_ptr<FluentImpl>> fluents{n, pos, at};
        for (const auto& [_, fl] : booleans) fluents.push_back(fl);
        return mf.make_problem_instance(actions, fluents, {}, {r1, r2}, {robot}, {}, {}, {});
    }
    // All the actions share one problem, and the result keeps their order, so position 0 in a
    // heuristic's tables is the first action given.
    std::vector<ClassicalAction> classical(const std::vector<ActionPtr>& actions) {
        auto prob = problem(actions);
        std::vector<ClassicalAction> result;
        for (const auto& a : actions) result.emplace_back(prob, a);
        return result;
    }
    std::vector<ClassicalAction> steps(const std::vector<Step>& list) {
        std::vector<ActionPtr> actions;
        for (const auto& s : list) actions.push_back(step(s.name, s.conditions, s.effects));
        return classical(actions);
    }
    // The boolean fluent set true.
    Node* add(const std::string& name) { return set(v(name), t()); }

    // The fluent index of the boolean fluents a..h, n, pos, at(r1), at(r2).
    FluentIndex full_index() {
        FluentIndex index;
        // The size is read before the insertion, so positions follow the order of insertion: a..h
        // take 0 to 7, n 8, pos 9, at(r1) 10 and at(r2) 11. Tests append their own fluents in the
        // same way.
        for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) index.emplace(v(name), index.size());
        index.emplace(nv(), index.size());
        index.emplace(posv(), index.size());
        index.emplace(at_of(inst(r1)), index.size());
        index.emplace(at_of(inst(r2)), index.size());
        return index;
    }
    // A state over the index: the listed booleans true, the other booleans
    // false, n = 0 and pos = r1 unless given.
    SearchState state(const FluentIndex& index, const std::vector<std::string>& true_ones,
                      const std::map<Node*, Node*>& values = {}) {
        SearchState s(index.size(), 1);
        for (const auto& [reference, position] : index) {
            // False is the default for whatever has no case below, at(r1) and at(r2) included. A
            // numeric fluent that a test adds to the index must be given in `values`, or it would
            // be set to a boolean.
            Node* value = f();
            if (reference == nv()) value = i(0);
            if (reference == posv()) value = inst(r1);
            for (const auto& name : true_ones) {
                if (reference == v(name)) value = t();
            }
            // Looked up last, so a given value wins over both the defaults and `true_ones`. The
            // loop walks the index, so a reference that is not in it is ignored without an error.
            if (auto it = values.find(reference); it != values.end()) value = it->second;
            s.set_value(index, reference, value);
        }
        return s;
    }

    static std::string text(Node* x) {
        if (x == nullptr) return "<null>";
        std::ostringstream out;
        out << print_expression(x);
        return out.str();
    }
    // Keeps the container's own order. For a std::set<Node*> that is the order of addresses, which
    // may change between runs, so such sets are better compared through `sorted_texts`.
    template <typename Nodes>
    static std::vector<std::string> texts(const Nodes& nodes) {
        std::vector<std::string> result;
        for (Node* x : nodes) result.push_back(text(x));
        return result;
    }
    template <typename Nodes>
    static std::vector<std::string> sorted_texts(const Nodes& nodes) {
        auto result = texts(nodes);
        std::sort(result.begin(), result.end());
        return result;
    }

    // Must stay declared before `mf` and `ef`: members are initialised in the order of
    // declaration, and both references are bound to objects reached through `env`.
    Environment env;
    model::ModelFactory& mf;
    model::ExpressionFactory& ef;
    std::shared_ptr<model::BooleanTypeBase> boolean;
    std::shared_ptr<model::UserTypeImpl> robot;
    std::shared_ptr<model::InstanceImpl> r1, r2;
    std::map<std::string, std::shared_ptr<FluentImpl>> booleans;
    std::shared_ptr<FluentImpl> n, pos, at;
};

}  // namespace ruvel::testing
