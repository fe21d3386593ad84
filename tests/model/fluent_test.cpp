/*
 * Checks how fluents, constants, parameters, instances and function values print, compare and look
 * up their values. Each test gets its own ModelFixture, so the robot type, its two instances and
 * the speed constant exist before the body runs. Objects made through the model factory are shared
 * by content, whereas those built directly as FluentImpl, ConstantImpl or InstanceImpl bypass it,
 * and that is what lets two equal objects stand side by side for operator==. Expression nodes are
 * compared by pointer, so making the same integer constant twice must give the same node.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace ruvel::testing {
namespace {

using Symbols = ModelFixture;

TEST_F(Symbols, FluentsAndConstantsPrintTheirTypedSignature) {
    auto bare = mf.make_fluent("clock", integer_type, {}, {});
    // With no parameters the text is the bare name, without empty parentheses.
    EXPECT_EQ(text(bare), "clock");
    EXPECT_EQ(bare->arity(), 0u);
    EXPECT_FALSE(bare->has_parameters());
    auto location = mf.make_user_type("location");
    auto f = mf.make_fluent("f", boolean, {}, {param("r", robot), param("l", location)});
    EXPECT_EQ(text(f), "f(robot r, location l)");
    auto c = mf.make_constant("dist", integer_type, {}, {param("a", location), param("b", location)},
                              {{"", speed_value}});
    EXPECT_EQ(text(c), "dist(location a, location b)");
    EXPECT_EQ(text(speed), "speed(robot r)");
}

TEST_F(Symbols, RepeatedParameterNameIsARedefinition) {
    model::FluentImpl f(mf, "f", boolean, {});
    f.add_parameter(param("x", robot));
    // The clash is on the name alone: the second x has another type and is still refused.
    EXPECT_EQ(error_text<RedefinitionError>([&] { f.add_parameter(param("x", boolean)); }),
              "RedefinitionError: Parameter 'x' already defined for this fluent");
    // The refused parameter leaves no trace, so the arity stays 1.
    EXPECT_EQ(f.arity(), 1u);
    model::ConstantImpl c(mf, "c", boolean, {});
    c.add_parameter(param("x", robot));
    c.add_parameter(param("y", robot));
    EXPECT_EQ(error_text<RedefinitionError>([&] { c.add_parameter(param("y", robot)); }),
              "RedefinitionError: Parameter 'y' already defined for this constant");
    EXPECT_EQ(c.parameters()[1]->name(), "y");
}

TEST_F(Symbols, FluentEqualityComparesParameterObjectsNotNames) {
    model::FluentImpl a(mf, "f", boolean, {});
    model::FluentImpl b(mf, "f", boolean, {});
    a.add_parameter(param("x", robot));
    b.add_parameter(param("x", robot));
    // param() makes a new object on each call, so a and b hold different x parameters although
    // name and type agree.
    EXPECT_FALSE(a == b);
    // Unequal fluents may share a hash; the hash must not depend on the parameter addresses, and
    // equality settles the rest.
    EXPECT_EQ(model::FluentHash{}(&a), model::FluentHash{}(&b));
    model::FluentImpl c(mf, "f", boolean, {});
    c.add_parameter(a.parameters()[0]);
    EXPECT_TRUE(a == c);
    model::FluentImpl other_path(mf, "f", boolean, {"robot"});
    other_path.add_parameter(a.parameters()[0]);
    EXPECT_FALSE(a == other_path);
}

TEST_F(Symbols, FluentEqualityOverDeadValueTypes) {
    auto t1 = mf.make_user_type("t1");
    auto t2 = mf.make_user_type("t2");
    model::FluentImpl a(mf, "f", t1, {});
    model::FluentImpl b(mf, "f", t2, {});
    EXPECT_FALSE(a == b);
    // t1 was the last owner of its type: the fluent refers to its value type weakly and does not
    // keep it alive.
    t1.reset();
    EXPECT_FALSE(a == b);  // one type gone
    t2.reset();
    // Two expired types count as the same, so fluents that were unequal can become equal during
    // their lifetime.
    EXPECT_TRUE(a == b);  // both gone
    EXPECT_EQ(error_text<InternalError>([&] { (void)a.type(); }),
              "InternalError: Trying to lock an expired weak_ptr!");
}

TEST_F(Symbols, ParameterTypeIsHeldWeakly) {
    auto t = mf.make_user_type("ephemeral");
    auto p = param("p", t);
    EXPECT_EQ(p->type(), t);
    // A parameter has no owner until it is handed to a fluent or another parametric object.
    EXPECT_TRUE(p->owner().expired());
    t.reset();
    EXPECT_EQ(error_text<InternalError>([&] { (void)p->type(); }),
              "InternalError: Trying to lock an expired weak_ptr!");
}

TEST_F(Symbols, ConstantValuesByOwner) {
    auto member = mf.make_constant("cap", integer_type, {"robot"}, {},
                                   {{"r1", speed_value}, {"r2", std::make_shared<model::FunctionValueImpl>()}});
    // Both entries belong to named instances, so asking without an owner finds nothing.
    EXPECT_EQ(member->value(), nullptr);
    EXPECT_EQ(member->value(r1), speed_value);
    EXPECT_EQ(member->value("r1"), speed_value);
    EXPECT_EQ(member->all_values().size(), 2u);
    EXPECT_EQ(speed->value(), speed_value);
}

TEST_F(Symbols, ConstantsDifferingInOneValueAreNotEqual) {
    auto args = std::vector<Node*>{ef.make_instance_reference(r1)};
    auto v1 = std::make_shared<model::FunctionValueImpl>();
    v1->add_assignment(args, ef.make_integer_constant(1));
    auto v2 = std::make_shared<model::FunctionValueImpl>();
    v2->add_assignment(args, ef.make_integer_constant(2));
    auto v3 = std::make_shared<model::FunctionValueImpl>();
    v3->add_assignment(args, ef.make_integer_constant(1));
    model::ConstantImpl a(mf, "c", integer_type, {});
    model::ConstantImpl b(mf, "c", integer_type, {});
    model::ConstantImpl c(mf, "c", integer_type, {});
    a.set_value(v1);
    b.set_value(v2);
    c.set_value(v3);
    EXPECT_FALSE(a == b);
    // v1 and v3 are separate objects with the same assignment, so function values are compared by
    // content.
    EXPECT_TRUE(a == c);
    // The extra entry for r1 alone makes c differ, even though it reuses v3.
    c.set_value("r1", v3);
    EXPECT_FALSE(a == c);
}

TEST_F(Symbols, InstancesAreEqualByNameAndTypeObject) {
    model::InstanceImpl a(mf, "x", robot);
    model::InstanceImpl b(mf, "x", robot);
    model::InstanceImpl c(mf, "x", mf.make_user_type("other"));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_EQ(a.type(), robot);
}

TEST_F(Symbols, FunctionValueLookupPrefersExactThenLongestPrefix) {
    auto a = ef.make_instance_reference(r1);
    auto b = ef.make_instance_reference(r2);
    auto c = ef.make_integer_constant(7);
    auto d = ef.make_integer_constant(0);
    auto x = ef.make_integer_constant(1);
    auto y = ef.make_integer_constant(2);
    auto fl = ef.make_fluent_reference(at, {a});
    model::FunctionValueImpl v(d);
    v.add_assignment({a}, x);
    // No exact entry exists for {a, b}, so the last argument is dropped and {a} gives x, which is
    // 1.
    EXPECT_EQ(v.assignment({a, b}), x);
    // Neither {c, b} nor {c} has an entry, which leaves the default d, 0.
    EXPECT_EQ(v.assignment({c, b}), d);
    // With a fluent reference among the arguments and no exact entry, neither the prefix {a} nor
    // the default is used.
    EXPECT_EQ(v.assignment({a, fl}), nullptr);
    v.add_assignment({a, b}, y);
    EXPECT_EQ(v.assignment({a, b}), y);
    EXPECT_EQ(v.assignment({a, c}), x);
    // Exact entries are found for any argument.
    v.add_assignment({fl}, y);
    EXPECT_EQ(v.assignment({fl}), y);
    EXPECT_FALSE(v.has_assignments({b}));
    EXPECT_TRUE(v.has_assignments({a}));
    v.add_assignment({a}, y);
    // Assigning {a} again replaces its value; the four entries are the default, {a}, {a, b} and
    // {fl}.
    EXPECT_EQ(v.assignments().size(), 4u);
    EXPECT_EQ(v.assignment({a}), y);
}

TEST_F(Symbols, EmptyFunctionValueHasNoValues) {
    model::FunctionValueImpl v;
    EXPECT_FALSE(v.has_assignments());
    EXPECT_EQ(v.default_value(), nullptr);
    EXPECT_EQ(v.assignment({}), nullptr);
    EXPECT_EQ(v.assignment({ef.make_integer_constant(1)}), nullptr);
    model::FunctionValueImpl only_default(ef.make_integer_constant(5));
    EXPECT_TRUE(only_default.has_assignments());
    // The default answers lookups but does not count as an assignment for particular arguments.
    EXPECT_FALSE(only_default.has_assignments({ef.make_integer_constant(1)}));
    EXPECT_EQ(only_default.assignment({ef.make_integer_constant(1), ef.make_boolean_constant(true)}),
              ef.make_integer_constant(5));
}

TEST_F(Symbols, SubstitutedFunctionValueIsARewrittenCopy) {
    EXPECT_EQ(model::substitute_function_value(env, nullptr, {}), nullptr);
    auto a = ef.make_instance_reference(r1);
    auto b = ef.make_instance_reference(r2);
    auto one = ef.make_integer_constant(1);
    auto two = ef.make_integer_constant(2);
    auto source = std::make_shared<model::FunctionValueImpl>(one);
    source->add_assignment({a}, two);
    auto copy = model::substitute_function_value(env, source, {});
    // Even an empty substitution returns a new object, so changing the copy cannot alter the
    // source.
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->assignments(), source->assignments());
    // The substitution reaches argument lists and values alike: the entry {a} with 2 becomes {b}
    // with 1, while the default 1 has no replacement and stays.
    auto swapped = model::substitute_function_value(env, source, {{a, b}, {two, one}});
    EXPECT_EQ(swapped->assignment({b}), one);
    EXPECT_FALSE(swapped->has_assignments({a}));
    EXPECT_EQ(swapped->default_value(), one);
    EXPECT_EQ(source->assignment({a}), two);
}

}  // namespace
}  // namespace ruvel::testing
