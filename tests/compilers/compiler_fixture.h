// A small environment for compiler tests: helpers that build types,
// instances, fluents, constants, actions and problems, and that print what a
// compiler made.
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
#include "core/log.h"
#include "log_capture.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::testing {

using model::ActionImpl;
using model::ConstantImpl;
using model::FluentImpl;
using model::InstanceImpl;
using model::ParameterImpl;
using model::ProblemInstanceImpl;
using model::TypeBase;
using model::UserTypeImpl;

// The text an object writes with its output operator.
template <typename T>
std::string text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// A non-template overload wins over the template above for a Node*, which would otherwise stream
// the pointer and give an address. The null test comes first, so a test can print an absent
// expression, such as a step's missing condition, without dereferencing it.
inline std::string text(Node* n) {
    if (n == nullptr) return "<null>";
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

// GoogleTest builds a new fixture object for each test, so each test gets its own environment and
// no expression node or type made by one test reaches another. The helpers wrap the two factories
// of that environment, and a problem should mix only objects that came from the same fixture.
class CompilerFixture : public ::testing::Test {
protected:
    CompilerFixture() : mf(*env.model_factory), ef(env.expression_factory) { boolean = mf.make_boolean_type(); }

    using Params = std::vector<std::shared_ptr<ParameterImpl>>;

    // Made directly and not through the factory: two calls with one name give two objects. Keep
    // the returned pointer and use it both in the parameter list of an action or fluent and in
    // pref, so that the reference and the declaration share one object.
    std::shared_ptr<ParameterImpl> param(const std::string& name, std::shared_ptr<TypeBase> type) {
        return std::make_shared<ParameterImpl>(name, type);
    }
    std::shared_ptr<TypeBase> int_range(int lower, int upper) {
        return mf.make_integer_type(ruvel::integer(lower), ruvel::integer(upper));
    }
    std::shared_ptr<TypeBase> rational_type() { return mf.make_rational_type(); }
    std::shared_ptr<TypeBase> integer_type() { return mf.make_integer_type(); }
    std::shared_ptr<UserTypeImpl> user_type(const std::string& name) { return mf.make_user_type(name); }
    std::shared_ptr<InstanceImpl> instance(const std::string& name, std::shared_ptr<UserTypeImpl> type) {
        return mf.make_instance(name, type);
    }
    std::shared_ptr<FluentImpl> fluent(const std::string& name, std::shared_ptr<TypeBase> type, const Params& ps = {}) {
        return mf.make_fluent(name, type, {}, ps);
    }
    // A null value leaves the map empty, so the constant is passed to the factory without values;
    // otherwise the map has a single entry.
    std::shared_ptr<ConstantImpl> constant(const std::string& name, std::shared_ptr<TypeBase> type, const Params& ps,
                                           std::shared_ptr<model::FunctionValueImpl> value) {
        std::map<std::string, std::shared_ptr<model::FunctionValueImpl>> values;
        if (value) values[""] = value;
        return mf.make_constant(name, type, {}, ps, values);
    }
    std::shared_ptr<ActionImpl> action(const std::string& name, const Params& ps, const std::vector<Node*>& es,
                                       const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& sims = {}) {
        return mf.make_action(name, {}, false, ps, es, sims);
    }

    // Each member has an empty default, so a test can name just the parts it needs and leave out
    // the others.
    struct ProblemParts {
        std::vector<std::shared_ptr<ActionImpl>> actions = {};
        std::vector<std::shared_ptr<FluentImpl>> fluents = {};
        std::vector<std::shared_ptr<ConstantImpl>> constants = {};
        std::vector<std::shared_ptr<InstanceImpl>> instances = {};
        std::vector<std::shared_ptr<UserTypeImpl>> types = {};
        std::vector<Node*> expressions = {};
        std::vector<std::shared_ptr<model::PlanQualityMetric>> metrics = {};
    };
    // The seventh argument, where other tests pass pairs of ordered statements, stays empty here:
    // a problem made by this helper has no label orderings.
    std::shared_ptr<ProblemInstanceImpl> problem(const ProblemParts& p) {
        return mf.make_problem_instance(p.actions, p.fluents, p.constants, p.instances, p.types, p.expressions, {},
                                        p.metrics);
    }

    Node* i(int v) { return ef.make_integer_constant(v); }
    Node* t() { return ef.make_boolean_constant(true); }
    Node* f() { return ef.make_boolean_constant(false); }
    Node* ref(std::shared_ptr<FluentImpl> fl, const std::vector<Node*>& args = {}) {
        return ef.make_fluent_reference(fl, args);
    }
    Node* cref(std::shared_ptr<ConstantImpl> c, const std::vector<Node*>& args = {}) {
        return ef.make_constant_reference(c, args);
    }
    Node* pref(std::shared_ptr<ParameterImpl> p) { return ef.make_parameter_reference(p); }
    Node* oref(std::shared_ptr<InstanceImpl> o) { return ef.make_instance_reference(o); }
    Node* at_start(Node* e) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), e); }
    Node* at_end(Node* e) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_end_anchor()), e); }
    Node* over_all(Node* e) {
        return ef.make_temporal_expression(ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor()), e);
    }

    // Every action of the problem, printed, in name order.
    static std::string actions_text(const std::shared_ptr<ProblemInstanceImpl>& p) {
        std::ostringstream out;
        for (const auto& [_, a] : p->actions) out << a << "\n";
        return out.str();
    }
    // The printed problem or actions with the expression lines of each action
    // sorted. An action's expressions are a set, printed in the order their
    // nodes were made; a compiler run again in one environment gives its new
    // objects the nodes of the equal objects of its last run, so that order
    // follows what the environment made before.
    static std::string sorted_action_lines(const std::string& text) {
        // Reads line by line with one flag: inside an action, lines are collected; the line "};"
        // ends the collection. For the lines "action a() {", "y", "x", "};" the output holds x
        // before y, between the unchanged first and last lines. Each action opened must be closed
        // by a line that is exactly "};", since collected lines are written only when it comes.
        std::istringstream in(text);
        std::string line, out;
        std::vector<std::string> block;
        bool inside = false;
        while (std::getline(in, line)) {
            if (inside && line != "};") {
                block.push_back(line);
                continue;
            }
            // Reached for a closing "};" and for lines outside an action. Outside, the block is
            // empty, so the sort and the loop do nothing.
            std::sort(block.begin(), block.end());
            for (const std::string& expression : block) out += expression + "\n";
            block.clear();
            out += line + "\n";
            // The prefix test runs first and fails on an empty line, so back() is not called on
            // one. An action printed on a single line does not end in '{' and opens no block.
            inside = line.rfind("action ", 0) == 0 && line.back() == '{';
        }
        return out;
    }
    static std::string names(const std::vector<Node*>& nodes) {
        std::string out;
        for (Node* n : nodes) out += (out.empty() ? "" : ", ") + text(n);
        return out;
    }

    // Must stay declared before the two references: members are initialized in the order of their
    // declaration, and the constructor binds both references to factories that env holds.
    Environment env;
    model::ModelFactory& mf;
    model::ExpressionFactory& ef;
    std::shared_ptr<TypeBase> boolean;
};

}  // namespace ruvel::testing
