// A small environment for model tests: a user type "robot" with two instances,
// a boolean fluent at(robot r), a constant speed(robot r) and a few helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/set.h"
#include "model/user_type.h"

namespace ruvel::testing {

// The text an object writes with its output operator.
template <typename T>
std::string text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The text of the error `f` raises as E, or "" when it raises nothing.
template <typename E, typename F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

class ModelFixture : public ::testing::Test {
protected:
    ModelFixture() : mf(*env.model_factory), ef(env.expression_factory) {
        robot = mf.make_user_type("robot");
        r1 = mf.make_instance("r1", robot);
        r2 = mf.make_instance("r2", robot);
        boolean = mf.make_boolean_type();
        integer_type = mf.make_integer_type();
        r = std::make_shared<model::ParameterImpl>("r", robot);
        at = mf.make_fluent("at", boolean, {}, {r});
        speed_value = std::make_shared<model::FunctionValueImpl>(ef.make_integer_constant(3));
        speed_param = std::make_shared<model::ParameterImpl>("r", robot);
        speed = mf.make_constant("speed", integer_type, {}, {speed_param}, {{"", speed_value}});
    }

    std::shared_ptr<model::ParameterImpl> param(const std::string& name, std::shared_ptr<model::TypeBase> type) {
        return std::make_shared<model::ParameterImpl>(name, type);
    }

    Environment env;
    model::ModelFactory& mf;
    model::ExpressionFactory& ef;
    std::shared_ptr<model::UserTypeImpl> robot;
    std::shared_ptr<model::InstanceImpl> r1, r2;
    std::shared_ptr<model::BooleanTypeBase> boolean;
    std::shared_ptr<model::IntegerTypeBase> integer_type;
    std::shared_ptr<model::ParameterImpl> r, speed_param;
    std::shared_ptr<model::FluentImpl> at;
    std::shared_ptr<model::FunctionValueImpl> speed_value;
    std::shared_ptr<model::ConstantImpl> speed;
};

}  // namespace ruvel::testing
