// Small temporal problems for the compiler tests: boolean fluents p, q, r and
// x without parameters, a fluent at(robot) and helpers that write time
// points, intervals, duration constraints, actions and problems briefly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model::testing {

using ActionPtr = std::shared_ptr<ActionImpl>;

// The text of the error `f` raises as E, or "" when it raises nothing.
template <typename E, typename F>
std::string error_text(F&& f) {
    // Only E and types derived from it are caught; an exception of another type leaves the
    // function. An E whose own text is empty can't be told from no error at all.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

// Base fixture of the temporal tests. GoogleTest makes a new fixture object for each test, so a
// test starts from its own Environment and its own fluents. Tests look expected nodes up in
// compiled actions and compare Node pointers, so nodes have to be built through this `ef` and not
// through a second environment.
class TemporalCompilerTest : public ::testing::Test {
protected:
    // mf and ef refer into env, which is declared before them and is therefore built first. Moving
    // env below them would bind the references to an object that does not exist yet.
    TemporalCompilerTest() : mf(*env.model_factory), ef(env.expression_factory) {
        boolean = mf.make_boolean_type();
        robot = mf.make_user_type("robot");
        r1 = mf.make_instance("r1", robot);
        p = mf.make_fluent("p", boolean, {}, {});
        q = mf.make_fluent("q", boolean, {}, {});
        r = mf.make_fluent("r", boolean, {}, {});
        x = mf.make_fluent("x", boolean, {}, {});
        // The parameter is called r like the fluent r above, so the printed text of a reference
        // does not tell which of the two it means.
        at = mf.make_fluent("at", boolean, {}, {std::make_shared<ParameterImpl>("r", robot)});
    }

    // num(3) is 3 and num(1, 2) is 1/2. Fractions need this helper, since s, e and the dur_
    // helpers take an int.
    Node* num(int n, int d = 1) { return ef.make_rational_constant(rational(integer(n), integer(d))); }
    Node* start() { return ef.make_start_anchor(); }
    Node* end() { return ef.make_end_anchor(); }
    Node* duration() { return ef.make_duration_anchor(); }
    // start + c and end - c with an integer c.
    Node* s(int c) { return ef.make_plus(start(), ef.make_integer_constant(integer(c))); }
    Node* e(int c) { return ef.make_minus(end(), ef.make_integer_constant(integer(c))); }
    // The argument list is empty, so this fits p, q, r and x. A reference to at needs a robot
    // argument and is built with ef directly.
    Node* ref(const std::shared_ptr<FluentImpl>& f) { return ef.make_fluent_reference(f, {}); }
    Node* t() { return ef.make_boolean_constant(true); }
    Node* f() { return ef.make_boolean_constant(false); }

    Node* at_time(Node* time, Node* body) { return ef.make_temporal_expression(ef.make_point_interval(time), body); }
    Node* closed(Node* a, Node* b, Node* body) {
        return ef.make_temporal_expression(ef.make_closed_interval(a, b), body);
    }
    Node* open(Node* a, Node* b, Node* body) { return ef.make_temporal_expression(ef.make_open_interval(a, b), body); }
    Node* left_open(Node* a, Node* b, Node* body) {
        return ef.make_temporal_expression(ef.make_left_open_interval(a, b), body);
    }
    Node* right_open(Node* a, Node* b, Node* body) {
        return ef.make_temporal_expression(ef.make_right_open_interval(a, b), body);
    }
    // Goes through ref, so the target has to be a fluent without parameters. The assignment is
    // untimed until at_time or an interval helper wraps it.
    Node* assign(const std::shared_ptr<FluentImpl>& fl, Node* value) { return ef.make_assign(ref(fl), value); }
    Node* dur_ge(int c) { return ef.make_ge(duration(), ef.make_integer_constant(integer(c))); }
    Node* dur_gt(int c) { return ef.make_gt(duration(), ef.make_integer_constant(integer(c))); }
    Node* dur_le(int c) { return ef.make_le(duration(), ef.make_integer_constant(integer(c))); }
    Node* dur_lt(int c) { return ef.make_lt(duration(), ef.make_integer_constant(integer(c))); }
    Node* dur_eq(int c) { return ef.make_equals(duration(), ef.make_integer_constant(integer(c))); }

    ActionPtr action(const std::string& name, const std::vector<Node*>& expressions,
                     const std::vector<std::shared_ptr<ParameterImpl>>& parameters = {},
                     const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated = {}) {
        return mf.make_action(name, {}, false, parameters, expressions, simulated);
    }

    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<ActionPtr>& actions,
                                                 const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics = {},
                                                 const std::vector<Node*>& expressions = {}) {
        // The five fluents, r1 and robot are in the problem whether or not an action uses them, so
        // they turn up in the compiled problem's fluent list too.
        return mf.make_problem_instance(actions, {p, q, r, x, at}, {}, {r1}, {robot}, expressions, {}, metrics);
    }

public:
    static std::string text(Node* n) {
        std::ostringstream out;
        out << print_expression(n);
        return out.str();
    }
    // The texts of an action's expressions, sorted.
    static std::vector<std::string> texts(const ActionPtr& a) {
        std::vector<std::string> result;
        for (Node* n : a->expressions) result.push_back(text(n));
        // Sorting makes the comparison independent of the order in which the container yields the
        // expressions. Expected lists have to go through sorted() to match.
        std::sort(result.begin(), result.end());
        return result;
    }
    // Takes the list by value, so a braced list can be passed and sorted in place.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // The names of the problem's actions, in name order.
    static std::vector<std::string> action_names(const std::shared_ptr<ProblemInstanceImpl>& prob) {
        std::vector<std::string> names;
        for (const auto& [name, _] : prob->actions) names.push_back(name);
        return names;
    }

protected:
    Environment env;
    ModelFactory& mf;
    ExpressionFactory& ef;
    std::shared_ptr<BooleanTypeBase> boolean;
    std::shared_ptr<UserTypeImpl> robot;
    std::shared_ptr<InstanceImpl> r1;
    std::shared_ptr<FluentImpl> p, q, r, x, at;
};

// "<start> <action> <duration or -> <post condition or null>[ instance]" for
// each step of a time-triggered plan, in plan order.
inline std::vector<std::string> plan_lines(const TimeTriggeredPlan& plan) {
    std::vector<std::string> result;
    // steps() groups the steps by time; steps at one time are printed in their order within the
    // group.
    for (const auto& [time, steps] : plan.steps()) {
        for (const auto& st : steps) {
            std::ostringstream out;
            out << time << " " << st->action()->name() << " ";
            // A missing duration prints as "-", which keeps "2 b - null" apart from "4 b 0 null",
            // a step whose duration is 0.
            if (st->has_duration()) out << st->duration();
            else out << "-";
            out << " ";
            if (st->post_condition()) out << print_expression(st->post_condition());
            else out << "null";
            out << (st->instance() ? " instance" : "");
            result.push_back(out.str());
        }
    }
    return result;
}

}  // namespace ruvel::model::testing
