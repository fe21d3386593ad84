/*
 * Checks that the model factory returns the live object when asked again for equal content,
 * refuses invalid input without registering anything, and forgets an object once its last holder
 * lets go. Tests on the fixture start with its robot type, instances, fluent and constant already
 * registered, so several compare against a count taken beforehand. The FactoryLifetime tests make
 * their own Environment instead, which lets them expect registries to return to zero and lets one
 * of them destroy the environment early. Throughout, a test must keep a shared_ptr to whatever it
 * wants counted or found again, because the registries do not keep objects alive.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "model_fixture.h"

namespace ruvel::testing {
namespace {

using Factory = ModelFixture;

TEST_F(Factory, ValueTypesAreCachedPerFactory) {
    EXPECT_EQ(mf.make_boolean_type(), mf.make_boolean_type());
    Environment other;
    // The caches belong to one factory, so another environment has its own boolean type.
    EXPECT_NE(other.model_factory->make_boolean_type(), mf.make_boolean_type());
    EXPECT_EQ(mf.make_integer_type(integer(0), integer(10)), mf.make_integer_type(integer(0), integer(10)));
    EXPECT_EQ(mf.make_integer_type(), mf.make_integer_type());
    EXPECT_EQ(mf.make_rational_type(), mf.make_rational_type());
    // A bool as second argument says which side the single bound is on, so a one-sided type over 0
    // differs from the range [0, 1] and from the type bounded on the other side.
    EXPECT_NE(mf.make_integer_type(integer(0), true), mf.make_integer_type(integer(0), integer(1)));
    EXPECT_NE(mf.make_integer_type(integer(0), true), mf.make_integer_type(integer(0), false));
    EXPECT_NE(mf.make_rational_type(rational(5), false), mf.make_rational_type(rational(0), rational(5)));
    EXPECT_EQ(mf.make_rational_type(rational(1, 2), true), mf.make_rational_type(rational(1, 2), true));
    EXPECT_EQ(mf.make_unresolved_type("x"), mf.make_unresolved_type("x"));
    // A plain number as second argument is an upper bound, never a side.
    EXPECT_EQ(mf.make_integer_type(integer(0), 10), mf.make_integer_type(integer(0), integer(10)));
    EXPECT_EQ(mf.make_integer_type(integer(0), 10)->reference_name(), "integer [0, 10]");
    // Rational ranges print under the word float, and equal bounds give a range holding the single
    // value 1.
    EXPECT_EQ(mf.make_rational_type(rational(1), 1)->reference_name(), "float [1, 1]");
}

TEST_F(Factory, RangesWithTheLowerBoundAboveTheUpperAreRefused) {
    // The bounds are checked before a type is handed out, and the message repeats them in the
    // order given.
    EXPECT_EQ(error_text<InvalidParameterError>([&] { mf.make_integer_type(integer(5), integer(2)); }),
              "InvalidParameterError: The integer type [5, 2] is empty: its lower bound is above its upper bound");
    // Bounds are compared as fractions: 1/2 is above 1/3, although the denominators alone would
    // order them the other way.
    EXPECT_EQ(error_text<InvalidParameterError>([&] { mf.make_rational_type(rational(1, 2), rational(1, 3)); }),
              "InvalidParameterError: The rational type [1/2, 1/3] is empty: its lower bound is above its upper bound");
    // One value is a range.
    EXPECT_EQ(mf.make_integer_type(integer(-4), integer(-4))->reference_name(), "integer [-4, -4]");
    EXPECT_EQ(mf.make_rational_type(rational(1, 3), rational(1, 3))->reference_name(), "float [1/3, 1/3]");
}

TEST_F(Factory, UserTypesAreUniqueByNameWhileAlive) {
    auto a = mf.make_user_type("truck");
    EXPECT_EQ(mf.make_user_type("truck"), a);
    EXPECT_TRUE(a->registered);
    // The weak pointer watches the type without prolonging its life.
    std::weak_ptr<model::UserTypeImpl> gone = a;
    // This count includes truck and the fixture's robot, so dropping truck must lower it by
    // exactly one.
    std::size_t before = mf.registered_user_types();
    a.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(mf.registered_user_types(), before - 1);
    // The name is free again after the first truck has died; a new type is registered and the
    // count returns to its earlier value.
    auto b = mf.make_user_type("truck");
    EXPECT_EQ(mf.registered_user_types(), before);
    // The object type is held by the factory outside the user type registry, so a user type that
    // happens to be called object is a different one.
    EXPECT_NE(mf.make_object_type(), mf.make_user_type("object"));
    EXPECT_EQ(mf.make_object_type(), mf.make_object_type());
    EXPECT_FALSE(mf.make_object_type()->registered);
}

TEST_F(Factory, SetTypesFollowTheirElementKind) {
    auto truck = mf.make_user_type("truck");
    auto s = mf.make_set_type(truck);
    EXPECT_EQ(mf.make_set_type(truck), s);
    EXPECT_TRUE(s->registered);
    EXPECT_EQ(mf.registered_set_types(), 1u);
    // A set over a user type lives as long as its holders, so this reset empties the registry.
    s.reset();
    EXPECT_EQ(mf.registered_set_types(), 0u);
    EXPECT_EQ(mf.make_set_type(integer_type), mf.make_set_type(integer_type));
    // A set over a built-in type such as integer is cached by the factory and does not enter the
    // registry.
    EXPECT_FALSE(mf.make_set_type(integer_type)->registered);
    // The shared pointers on the right are temporaries, so after this statement only the factory
    // can still hold the set type.
    std::weak_ptr<model::SetTypeBase> over_unresolved = mf.make_set_type(mf.make_unresolved_type("u"));
    EXPECT_FALSE(over_unresolved.expired());  // cached for the factory's life
    EXPECT_EQ(mf.make_set_type(mf.make_unresolved_type("u")), over_unresolved.lock());
}

TEST_F(Factory, FluentsAreUniqueByNamePathParameterObjectsAndType) {
    auto p = param("x", robot);
    auto f = mf.make_fluent("f", boolean, {}, {p});
    EXPECT_EQ(mf.make_fluent("f", boolean, {}, {p}), f);
    // Making the fluent also makes it the owner of p. The cast is needed because owner() refers to
    // the ParametricObject base.
    EXPECT_EQ(p->owner().lock(), std::static_pointer_cast<model::ParametricObject>(f));
    // The new x has the same name and type but is another object, so it leads to another fluent.
    // Both stay held and are registered side by side under one name.
    auto fresh = mf.make_fluent("f", boolean, {}, {param("x", robot)});
    EXPECT_NE(fresh, f);
    EXPECT_NE(mf.make_fluent("f", integer_type, {}, {p}), f);
    EXPECT_TRUE(f->registered);
    EXPECT_TRUE(fresh->registered);
}

TEST_F(Factory, FailedFluentRegistersNothing) {
    // The fixture's own fluent is already registered, so the test compares with this count and not
    // with zero.
    std::size_t before = mf.registered_fluents();
    EXPECT_EQ(error_text<RedefinitionError>(
                  [&] { mf.make_fluent("f", boolean, {}, {param("x", robot), param("x", boolean)}); }),
              "RedefinitionError: Parameter 'x' already defined for this fluent");
    // The duplicate is found while parameters are being added, and a half-built fluent must not
    // stay in the registry.
    EXPECT_EQ(mf.registered_fluents(), before);
    // The result is kept in ok because a fluent without a holder would be gone before the count is
    // read.
    auto ok = mf.make_fluent("f", boolean, {}, {param("x", robot), param("y", boolean)});
    EXPECT_EQ(mf.registered_fluents(), before + 1);
}

TEST_F(Factory, ConstantsAreUniqueByTheirValues) {
    auto one = ef.make_integer_constant(1);
    auto a = ef.make_instance_reference(r1);
    // Each call makes a new function value with default 1 and one entry for r1, so a match can
    // come only from comparing contents. The parameter object is reused because another one would
    // already make the constants differ.
    auto build = [&](Node* v) {
        auto fv = std::make_shared<model::FunctionValueImpl>(one);
        fv->add_assignment({a}, v);
        return mf.make_constant("c", integer_type, {}, {speed_param}, {{"", fv}});
    };
    auto c1 = build(ef.make_integer_constant(5));
    EXPECT_EQ(build(ef.make_integer_constant(5)), c1);
    // Changing the entry from 5 to 6 is enough for a new constant, although name, type, parameter
    // and default agree.
    EXPECT_NE(build(ef.make_integer_constant(6)), c1);
}

TEST_F(Factory, ActionsDifferingInProcessFlagOrSimulatedEffectsAreDistinct) {
    auto p = param("x", robot);
    auto cond = ef.make_fluent_reference(at, {ef.make_parameter_reference(p)});
    auto effect = std::make_shared<model::SimulatedEffectImpl>();
    auto a = mf.make_action("go", {}, false, {p}, {cond}, {effect});
    EXPECT_EQ(mf.make_action("go", {}, false, {p}, {cond}, {effect}), a);
    auto process = mf.make_action("go", {}, true, {p}, {cond}, {effect});
    EXPECT_NE(process, a);
    EXPECT_TRUE(process->is_process());
    EXPECT_FALSE(a->is_process());
    // Simulated effects count as the same only when they are the same object, so a second, equally
    // empty one gives another action.
    auto other_effect = mf.make_action("go", {}, false, {p}, {cond}, {std::make_shared<model::SimulatedEffectImpl>()});
    EXPECT_NE(other_effect, a);
    auto no_effect = mf.make_action("go", {}, false, {p}, {cond}, {});
    EXPECT_NE(no_effect, a);
    // The four are a, process, other_effect and no_effect, each still held by its variable.
    EXPECT_EQ(mf.registered_actions(), 4u);
    // The actions share p, and a parameter has one owner: the action created with it last.
    EXPECT_EQ(p->owner().lock(), std::static_pointer_cast<model::ParametricObject>(no_effect));
}

TEST_F(Factory, InstancesAreUniqueByNameAndType) {
    EXPECT_EQ(mf.make_instance("r1", robot), r1);
    EXPECT_NE(mf.make_instance("r1", mf.make_user_type("drone")), r1);
}

// Builds problems with the constants, instances and user types fixed to those of the fixture, and
// without actions or label orderings. Two calls can therefore differ only in fluents, metrics and
// expressions, and calls that agree in these return the same problem while it is held.
class FactoryProblems : public ModelFixture {
protected:
    std::shared_ptr<model::ProblemInstanceImpl> make(const std::vector<std::shared_ptr<model::FluentImpl>>& fluents,
                                                     const std::vector<std::shared_ptr<model::PlanQualityMetric>>& metrics,
                                                     const std::vector<Node*>& expressions = {}) {
        return mf.make_problem_instance({}, fluents, {speed}, {r1, r2}, {robot}, expressions, {}, metrics);
    }
};

TEST_F(FactoryProblems, EqualContentGivesTheLiveProblem) {
    auto goal = ef.make_fluent_reference(at, {ef.make_instance_reference(r1)});
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    auto p = make({at}, {makespan}, {goal});
    // The second metric is a new object, yet the live problem is found: metrics are compared by
    // content, unlike simulated effects.
    EXPECT_EQ(make({at}, {std::make_shared<model::MinimizeMakespan>()}, {goal}), p);
    EXPECT_TRUE(p->registered);
}

// Problems of many statements that differ in one statement in their middle
// (which the content hash does not read) are told apart all the same; a
// transient problem takes the statements it is given and is not registered.
TEST_F(FactoryProblems, ManyStatementsDifferingInTheMiddle) {
    std::vector<Node*> statements;
    for (int i = 0; i < 60; ++i) statements.push_back(ef.make_lt(ef.make_integer_constant(i), ef.make_integer_constant(i + 1)));
    auto p = make({at}, {}, statements);
    std::vector<Node*> other = statements;
    // Statement 30 changes from 30 < 31 to 30 <= 31; the length and the other 59 statements stay
    // the same.
    other[30] = ef.make_le(ef.make_integer_constant(30), ef.make_integer_constant(31));
    auto q = make({at}, {}, other);
    EXPECT_NE(q, p);
    // p and q are both alive here, so each lookup must pick the right one by comparing the
    // statements themselves.
    EXPECT_EQ(make({at}, {}, statements), p);
    EXPECT_EQ(make({at}, {}, other), q);

    const std::size_t registered = mf.registered_problems();
    // A separate copy is handed over, because the call empties its argument and statements is
    // still needed for the size check.
    model::Statements given(statements.begin(), statements.end());
    auto transient = mf.make_transient_problem_instance({}, {at}, {speed}, {r1, r2}, {robot}, given, {});
    EXPECT_TRUE(given.empty());
    EXPECT_EQ(transient->expressions.size(), statements.size());
    EXPECT_FALSE(transient->registered);
    EXPECT_EQ(mf.registered_problems(), registered);
}

TEST_F(FactoryProblems, OtherMetricsGiveAnotherProblem) {
    auto p = make({at}, {});
    auto with_metric = make({at}, {std::make_shared<model::MinimizeMakespan>()});
    EXPECT_NE(with_metric, p);
    EXPECT_TRUE(p->metrics.empty());
    auto minimise = make({at}, {std::make_shared<model::MinimizeExpressionOnFinalValue>(ef.make_integer_constant(1))});
    auto maximise = make({at}, {std::make_shared<model::MaximizeExpressionOnFinalValue>(ef.make_integer_constant(1))});
    // Both metrics wrap the same expression, so the kind of metric has to take part in the
    // comparison.
    EXPECT_NE(minimise, maximise);
    // Each of the four problems is still held; a dropped one would no longer be counted.
    EXPECT_EQ(mf.registered_problems(), 4u);
}

TEST_F(FactoryProblems, MembersAreComparedAsObjects) {
    auto p = make({at}, {});
    // Same name, another fluent object.
    auto impostor = mf.make_fluent("at", boolean, {}, {param("r", robot)});
    auto q = make({impostor}, {});
    EXPECT_NE(q, p);
    model::ProblemInstanceHash hash;
    // Equal hashes are allowed for unequal problems. The hash does not tell the two fluent objects
    // apart, so equality must.
    EXPECT_EQ(hash(p.get()), hash(q.get()));
}

TEST_F(FactoryProblems, LabelsAndLabelOrderingsTakePart) {
    auto body = ef.make_fluent_reference(at, {ef.make_instance_reference(r1)});
    auto interval = ef.make_closed_interval(ef.make_integer_constant(0), ef.make_integer_constant(5));
    // The two statements share interval and body and differ only in their label.
    auto l1 = ef.make_temporal_expression(ef.make_contains(interval, nullptr, "l1"), body);
    auto l2 = ef.make_temporal_expression(ef.make_contains(interval, nullptr, "l2"), body);
    auto plain = mf.make_problem_instance({}, {at}, {}, {r1}, {robot}, {l1, l2}, {}, {});
    // The statements are the same as in plain; the ordering pair {l1, l2} is the only difference.
    auto ordered = mf.make_problem_instance({}, {at}, {}, {r1}, {robot}, {l1, l2}, {{l1, l2}}, {});
    EXPECT_NE(plain, ordered);
    EXPECT_EQ(mf.make_problem_instance({}, {at}, {}, {r1}, {robot}, {l1, l2}, {{l1, l2}}, {}), ordered);
}

TEST_F(FactoryProblems, FailedProblemRegistersNothing) {
    std::size_t before = mf.registered_problems();
    // The fluent is valid by itself. The clash arises when a problem takes both it and the
    // instance r1, since the two kinds share one set of names.
    auto clash = mf.make_fluent("r1", boolean, {}, {});
    EXPECT_EQ(error_text<RedefinitionError>(
                  [&] { mf.make_problem_instance({}, {clash}, {}, {r1}, {}, {}, {}, {}); }),
              "RedefinitionError: Instance 'r1' already defined");
    EXPECT_EQ(mf.registered_problems(), before);
}

TEST(FactoryLifetime, ObjectsOutliveTheirEnvironmentWithoutTouchingIt) {
    std::shared_ptr<model::FluentImpl> fluent;
    std::shared_ptr<model::UserTypeImpl> type;
    std::shared_ptr<model::ActionImpl> action;
    {
        Environment env;
        auto& mf = *env.model_factory;
        type = mf.make_user_type("survivor");
        fluent = mf.make_fluent("f", mf.make_boolean_type(), {}, {});
        action = mf.make_action("a", {}, false, {}, {}, {});
    }
    EXPECT_EQ(fluent->name(), "f");
    // The boolean type was owned by the factory and died with it, while the fluent and its name
    // live on.
    EXPECT_EQ(error_text<InternalError>([&] { (void)fluent->type(); }),
              "InternalError: Trying to lock an expired weak_ptr!");
    EXPECT_TRUE(fluent->factory.expired());
    // These destructors run after the factory is gone, so withdrawing from a registry must first
    // check that there still is one.
    fluent.reset();
    type.reset();
    action.reset();
}

TEST(FactoryLifetime, RegistriesForgetEverythingOnceTheLastHolderLetsGo) {
    Environment env;
    auto& mf = *env.model_factory;
    auto& ef = env.expression_factory;
    std::weak_ptr<model::ProblemInstanceImpl> watched;
    {
        auto robot = mf.make_user_type("robot");
        std::vector<std::shared_ptr<model::InstanceImpl>> instances;
        for (int i = 0; i < 50; ++i) instances.push_back(mf.make_instance("r" + std::to_string(i), robot));
        auto range = mf.make_integer_type(integer(0), integer(9));
        std::vector<std::shared_ptr<model::FluentImpl>> fluents;
        std::vector<std::shared_ptr<model::ActionImpl>> actions;
        // The two parameter objects are shared by all twenty fluents, which stay distinct through
        // their names.
        auto x = std::make_shared<model::ParameterImpl>("x", robot);
        auto n = std::make_shared<model::ParameterImpl>("n", range);
        for (int i = 0; i < 20; ++i) {
            auto f = mf.make_fluent("f" + std::to_string(i), mf.make_boolean_type(), {}, {x, n});
            fluents.push_back(f);
            for (int j = 0; j < 50; ++j) {
                Node* ref = ef.make_fluent_reference(f, {ef.make_instance_reference(instances[j])});
                actions.push_back(mf.make_action("a" + std::to_string(i) + "_" + std::to_string(j), {}, false, {},
                                                 {ref}, {}));
            }
        }
        auto problem = mf.make_problem_instance(actions, fluents, {}, instances, {robot}, {}, {}, {});
        watched = problem;
        // 20 fluents, 50 instances for x and the 10 values from 0 to 9 for n give 10000 ground
        // fluents.
        EXPECT_EQ(problem->all_ground_fluents(false).size(), 20u * 50u * 10u);
        EXPECT_EQ(mf.registered_actions(), 1000u);
        // No set type is requested in this test, so the one counted was made along the way by the
        // calls above.
        EXPECT_EQ(mf.registered_set_types(), 1u);
    }
    // The environment and its expression factory are still alive here, so the zeros also require
    // that fluent and instance references do not keep their targets alive.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(mf.registered_user_types(), 0u);
    EXPECT_EQ(mf.registered_set_types(), 0u);
    EXPECT_EQ(mf.registered_fluents(), 0u);
    EXPECT_EQ(mf.registered_actions(), 0u);
    EXPECT_EQ(mf.registered_instances(), 0u);
    EXPECT_EQ(mf.registered_problems(), 0u);
}

TEST(FactoryLifetime, DroppingALargeRegistryIsFast) {
    Environment env;
    auto& mf = *env.model_factory;
    auto boolean = mf.make_boolean_type();
    const int count = 50000;
    // The clock covers filling the registry as well as emptying it, which happens when the vector
    // goes out of scope.
    auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::shared_ptr<model::FluentImpl>> fluents;
        fluents.reserve(count);
        // Distinct names are needed; equal ones would return the same fluent and leave a single
        // entry.
        for (int i = 0; i < count; ++i) fluents.push_back(mf.make_fluent("g" + std::to_string(i), boolean, {}, {}));
        EXPECT_EQ(mf.registered_fluents(), std::size_t(count));
    }
    EXPECT_EQ(mf.registered_fluents(), 0u);
    // A removal that walked the registry would take minutes here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(FactoryLifetime, RemovalWithdrawsExactlyTheDyingObject) {
    Environment env;
    auto& mf = *env.model_factory;
    auto t1 = mf.make_user_type("t1");
    auto t2 = mf.make_user_type("t2");
    auto a = mf.make_fluent("f", t1, {}, {});
    auto b = mf.make_fluent("f", t2, {}, {});
    ASSERT_NE(a, b);
    // Once both value types are gone the two fluents are equal by content.
    t1.reset();
    t2.reset();
    EXPECT_TRUE(*a == *b);
    // Equality that arises after registration does not merge the entries.
    EXPECT_EQ(mf.registered_fluents(), 2u);
    a.reset();
    // The entry must be found by object identity: a search by content could remove b in place of
    // a, as the two now compare equal.
    EXPECT_EQ(mf.registered_fluents(), 1u);
    b.reset();
    EXPECT_EQ(mf.registered_fluents(), 0u);
}

}  // namespace
}  // namespace ruvel::testing
