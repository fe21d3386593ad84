// A small environment for expression tests: an integer and a Boolean type,
// a user type with two instances, parameters by name, fluents and constants.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace ruvel::model::testing {

// The printed text of an expression.
inline std::string text(Node* n) {
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

// GoogleTest builds a new object of this class for each test, so nothing made here carries over
// from one test to the next. Helpers that take a name keep what they made in a map: the same name
// gives the same object again, which lets tests compare the resulting nodes by address.
class ExpressionTest : public ::testing::Test {
protected:
    // Must stay the first member: f is bound to its factory, and robot, r1 and r2 are built from
    // it. Members are destroyed in reverse order, so env also outlives them.
    Environment env;
    ExpressionFactory& f = env.expression_factory;
    std::shared_ptr<BooleanTypeBase> bool_type = std::make_shared<BooleanTypeBase>();
    std::shared_ptr<IntegerTypeBase> int_type = std::make_shared<IntegerTypeBase>();
    std::shared_ptr<UserTypeImpl> robot = std::make_shared<UserTypeImpl>(env, "robot", false);
    std::shared_ptr<InstanceImpl> r1 = std::make_shared<InstanceImpl>(*env.model_factory, "r1", robot);
    std::shared_ptr<InstanceImpl> r2 = std::make_shared<InstanceImpl>(*env.model_factory, "r2", robot);
    std::map<std::string, std::shared_ptr<ParameterImpl>> parameters;
    // The map is what keeps a fluent alive. A node made by fr does not own it, so erasing the
    // entry leaves a node whose fluent is gone.
    std::map<std::string, std::shared_ptr<FluentImpl>> fluents;
    std::map<std::string, std::shared_ptr<ConstantImpl>> constants;

    // A reference to an integer parameter; prints as its name.
    Node* p(const std::string& name) {
        // A new name inserts an empty pointer, which the next line fills; param is a reference, so
        // the assignment lands in the map.
        auto& param = parameters[name];
        if (!param) param = std::make_shared<ParameterImpl>(name, int_type);
        return f.make_parameter_reference(param);
    }
    Node* i(long v) { return f.make_integer_constant(integer(v)); }
    // Stays a rational even when the value is whole: q(5, 1) prints as 5.0, while i(5) prints as
    // 5.
    Node* q(long num, long den) { return f.make_rational_constant(rational(integer(num), integer(den))); }
    Node* t() { return f.make_boolean_constant(true); }
    Node* fl() { return f.make_boolean_constant(false); }
    Node* sym(const std::string& name, const std::vector<Node*>& args = {}) {
        return f.make_unresolved_symbol(name, args);
    }
    Node* o1() { return f.make_instance_reference(r1); }
    Node* o2() { return f.make_instance_reference(r2); }

    std::shared_ptr<FluentImpl> fluent(const std::string& name, std::shared_ptr<TypeBase> type = nullptr) {
        auto& fluent = fluents[name];
        // The type counts on the first call for a name. After fr("g") has made an integer fluent,
        // fr("g", {}, bool_type) still refers to the integer one.
        if (!fluent) fluent = std::make_shared<FluentImpl>(*env.model_factory, name, type ? type : int_type,
                                                           std::vector<std::string>{});
        return fluent;
    }
    // A reference to an integer fluent (or of the given type).
    Node* fr(const std::string& name, const std::vector<Node*>& args = {}, std::shared_ptr<TypeBase> type = nullptr) {
        return f.make_fluent_reference(fluent(name, type), args);
    }
    std::shared_ptr<ConstantImpl> constant(const std::string& name, std::shared_ptr<TypeBase> type = nullptr) {
        auto& c = constants[name];
        if (!c) c = std::make_shared<ConstantImpl>(*env.model_factory, name, type ? type : int_type,
                                                   std::vector<std::string>{});
        return c;
    }
    Node* cr(const std::string& name, const std::vector<Node*>& args = {}, std::shared_ptr<TypeBase> type = nullptr) {
        return f.make_constant_reference(constant(name, type), args);
    }
};

}  // namespace ruvel::model::testing
