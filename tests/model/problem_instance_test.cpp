/*
 * Checks that a problem turns its fluents into ground references in a fixed order, refuses what
 * cannot be enumerated, keeps names unique, prints itself and finds certain constructs in its
 * parts. Problems wraps the factory call and sorts ground references by node id, since grounding
 * returns an unordered set. Tests that add members one at a time use a bare ProblemInstanceImpl
 * instead. The DomainSize tests count and index the values of a type directly, through
 * domain_size, domain_item and FiniteDomain, against a map of instances keyed by name.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model_fixture.h"

namespace ruvel::testing {
namespace {

using model::ProblemInstanceImpl;

class Problems : public ModelFixture {
protected:
    // Fills in the fluents, instances and types; actions, constants and statements, the first,
    // third and sixth lists, stay empty, as do the last two.
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<model::FluentImpl>>& fluents,
                                                 const std::vector<std::shared_ptr<model::InstanceImpl>>& instances,
                                                 const std::vector<std::shared_ptr<model::UserTypeImpl>>& types) {
        return mf.make_problem_instance({}, fluents, {}, instances, types, {}, {}, {});
    }

    // The ground references sorted by node serial, i.e. in creation order.
    static std::vector<std::string> in_creation_order(const std::unordered_set<Node*>& set) {
        std::vector<Node*> nodes(set.begin(), set.end());
        std::sort(nodes.begin(), nodes.end(), [](Node* a, Node* b) { return a->id < b->id; });
        std::vector<std::string> texts;
        for (Node* n : nodes) texts.push_back(text(print_expression(n)));
        return texts;
    }

    std::string ref(const std::shared_ptr<model::FluentImpl>& f, const std::vector<Node*>& args) {
        return text(print_expression(ef.make_fluent_reference(f, args)));
    }
};

TEST_F(Problems, GroundFluentsTakeTheFirstParameterAsFastestDigit) {
    // Two robots times two truth values make four references. Reference k takes x from k % 2 and y
    // from k / 2, with true before false, so k = 1 is p(r2, true) and k = 2 is p(r1, false).
    auto p = mf.make_fluent("p", boolean, {}, {param("x", robot), param("y", boolean)});
    auto pb = problem({p, at}, {r1, r2}, {robot});
    // Ground before building the expected references: equal expressions share one node, so making
    // them with ref() first would number the nodes in the expected order and the comparison would
    // no longer show the order of grounding.
    auto got = in_creation_order(pb->all_ground_fluents(false));
    auto a = ef.make_instance_reference(r1);
    auto b = ef.make_instance_reference(r2);
    auto t = ef.make_boolean_constant(true);
    auto f = ef.make_boolean_constant(false);
    // "at" comes first by name.
    std::vector<std::string> expected{ref(at, {a}), ref(at, {b}), ref(p, {a, t}), ref(p, {b, t}),
                                      ref(p, {a, f}), ref(p, {b, f})};
    EXPECT_EQ(got, expected);
}

TEST_F(Problems, BooleanOnlyGroundingSkipsOtherFluents) {
    auto level = mf.make_fluent("level", integer_type, {}, {});
    auto pb = problem({level, at}, {r1}, {robot});
    EXPECT_EQ(pb->all_ground_fluents(true).size(), 1u);
    EXPECT_EQ(pb->all_ground_fluents(false).size(), 2u);
}

TEST_F(Problems, NumericParameterDomainsAreEnumerated) {
    // A rational range can be enumerated here because both bounds are equal, leaving the single
    // value 2.
    auto point = mf.make_rational_type(rational(2), rational(2));
    auto range = mf.make_integer_type(integer(0), integer(2));
    auto q = mf.make_fluent("q", boolean, {}, {param("v", point)});
    auto n = mf.make_fluent("n", boolean, {}, {param("i", range)});
    // q is passed first, but the references of n are expected first: fluents are taken by name.
    auto pb = problem({q, n}, {}, {});
    auto got = in_creation_order(pb->all_ground_fluents(false));
    std::vector<std::string> expected{
        ref(n, {ef.make_integer_constant(0)}), ref(n, {ef.make_integer_constant(1)}),
        ref(n, {ef.make_integer_constant(2)}), ref(q, {ef.make_rational_constant(rational(2))})};
    EXPECT_EQ(got, expected);
}

TEST_F(Problems, EmptyDomainsContributeNothing) {
    auto empty = mf.make_user_type("empty");
    // The factory refuses an empty range, so it is made directly.
    auto empty_range = std::make_shared<model::IntegerTypeBase>(integer(5), integer(4));
    auto f = mf.make_fluent("f", boolean, {}, {param("e", empty)});
    // One empty domain empties the whole product: one robot times zero integers gives no
    // reference.
    auto g = mf.make_fluent("g", boolean, {}, {param("r", robot), param("i", empty_range)});
    auto pb = problem({f, g}, {r1}, {empty, robot});
    EXPECT_TRUE(pb->all_ground_fluents(false).empty());
}

// The values of a base type are the instances of every type derived from it,
// in name order, as the problem's instances(type) lists them.
TEST_F(Problems, GroundFluentsOfABaseTypeCoverDerivedInstances) {
    auto scout = mf.make_user_type("scout");
    scout->add_base_type(robot);
    // tiny reaches robot only through scout, so a0 appears in the result only if base types are
    // followed over more than one step.
    auto tiny = mf.make_user_type("tiny");
    tiny->add_base_type(scout);
    auto a0 = mf.make_instance("a0", tiny);
    auto s1 = mf.make_instance("s1", scout);
    auto pb = problem({at}, {r1, s1, a0, r2}, {robot, scout, tiny});
    std::vector<std::string> expected;
    for (const auto& [name, instance] : pb->instances(robot)) expected.push_back(ref(at, {ef.make_instance_reference(instance)}));
    EXPECT_EQ(expected, (std::vector<std::string>{"at(a0)", "at(r1)", "at(r2)", "at(s1)"}));
    EXPECT_EQ(in_creation_order(pb->all_ground_fluents(true)), expected);
}

TEST_F(Problems, GroundingRefusesNestedDeclarationsAndInfiniteParameters) {
    auto truck = mf.make_user_type("truck");
    // A constant declared inside a type leaves the problem flat; the fluent added to the same type
    // further down does not, and grounding then throws.
    truck->add_constant(mf.make_constant("cap", integer_type, {"truck"}, {}, {}));
    EXPECT_NO_THROW(problem({at}, {r1}, {robot, truck})->all_ground_fluents(false));
    truck->add_fluent(mf.make_fluent("load", integer_type, {"truck"}, {}));
    EXPECT_EQ(error_text<InvalidParameterError>([&] { problem({at}, {r1}, {robot, truck})->all_ground_fluents(false); }),
              "InvalidParameterError: The problem instance is not flat!");
    auto g = mf.make_fluent("g", boolean, {}, {param("n", integer_type)});
    EXPECT_EQ(error_text<InvalidParameterError>([&] { problem({g}, {}, {})->all_ground_fluents(false); }),
              "InvalidParameterError: The problem instance contains a non-groundable fluent.");
    auto team = mf.make_set_type(robot);
    auto s = mf.make_fluent("s", boolean, {}, {param("team", team)});
    EXPECT_EQ(error_text<InternalError>([&] { problem({s}, {r1}, {robot})->all_ground_fluents(false); }),
              "InternalError: Found an undefined finite-domain type");
}

TEST_F(Problems, GroundingNeedsASharedOwnerOnlyForParameters) {
    // Lives on the stack, so no shared_ptr owns it. A fluent without parameters can be grounded
    // all the same, but `at` has one, and the attempt ends in std::bad_weak_ptr, which
    // shared_from_this raises for an object without a shared owner. Problems to be grounded should
    // therefore come from the factory.
    ProblemInstanceImpl loose(env);
    loose.add_fluent(mf.make_fluent("flag", boolean, {}, {}));
    EXPECT_EQ(loose.all_ground_fluents(false).size(), 1u);
    loose.add_fluent(at);
    EXPECT_THROW(loose.all_ground_fluents(false), std::bad_weak_ptr);
}

TEST_F(Problems, GroundCountBeyondSixtyFourBitsIsRefused) {
    // The count is (2^32 + 1)^2 = 2^64 + 2^33 + 1. Wrapped to 64 bits it would look like a
    // plausible 2^33 + 1, so the product has to be tested for overflow before any reference is
    // made.
    auto wide = mf.make_integer_type(integer(0), integer(std::string("4294967296")));  // 2^32 + 1 values
    auto f = mf.make_fluent("f", boolean, {}, {param("i", wide), param("j", wide)});
    EXPECT_EQ(error_text<InvalidParameterError>([&] { problem({f}, {}, {})->all_ground_fluents(false); }),
              "InvalidParameterError: The number of ground references of fluent f does not fit 64 bits");
}

TEST_F(Problems, InstancesOfATypeIncludeDerivedTypesAndAreCached) {
    auto scout = mf.make_user_type("scout");
    scout->add_base_type(robot);
    auto s1 = mf.make_instance("s1", scout);
    auto pb = problem({}, {r1, s1}, {robot, scout});
    const auto& robots = pb->instances(robot);
    EXPECT_EQ(robots.size(), 2u);
    EXPECT_EQ(pb->instances(scout).size(), 1u);
    // The first call to instances(robot) fixed the list. Adding r2 afterwards leaves the same map
    // with r1 and s1 in it, so instances have to be added before the type is first asked for.
    pb->add_instance(r2);
    EXPECT_EQ(&pb->instances(robot), &robots);
    EXPECT_EQ(pb->instances(robot).size(), 2u);
}

TEST_F(Problems, ActionCostsGoToOneMetricAndKeepTheFirstCost) {
    ProblemInstanceImpl pb(env);
    auto a = mf.make_action("a", {}, false, {}, {}, {});
    auto b = mf.make_action("b", {}, false, {}, {}, {});
    pb.add_action_cost(a, ef.make_integer_constant(1));
    pb.add_action_cost(b, ef.make_integer_constant(2));
    // The second cost for `a` is dropped without an error; the entry stays at 1.
    pb.add_action_cost(a, ef.make_integer_constant(3));
    ASSERT_EQ(pb.metrics.size(), 1u);
    auto& cost = static_cast<model::MinimizeActionCost&>(*pb.metrics[0]);
    EXPECT_EQ(cost.kind, model::MINIMIZE_ACTION_COST);
    EXPECT_EQ(cost.costs.size(), 2u);
    EXPECT_EQ(cost.costs.at(a), ef.make_integer_constant(1));
}

TEST_F(Problems, InstanceFluentAndLabelNamesExcludeOneAnother) {
    ProblemInstanceImpl pb(env);
    pb.add_fluent(at);
    // Fluents, constants, instances and labels share one set of names. The wording follows what is
    // being added, not what already holds the name: Instance, Label, or Name for fluents and
    // constants.
    EXPECT_EQ(error_text<RedefinitionError>([&] { pb.add_instance(mf.make_instance("at", robot)); }),
              "RedefinitionError: Instance 'at' already defined");
    pb.add_instance(r1);
    EXPECT_EQ(error_text<RedefinitionError>([&] { pb.add_fluent(mf.make_fluent("r1", boolean, {}, {})); }),
              "RedefinitionError: Name 'r1' already defined in this scope");
    pb.add_label("l1", ef.make_boolean_constant(true));
    EXPECT_EQ(error_text<RedefinitionError>([&] { pb.add_label("r1", nullptr); }),
              "RedefinitionError: Label 'r1' already defined");
    EXPECT_EQ(error_text<RedefinitionError>([&] { pb.add_constant(mf.make_constant("l1", boolean, {}, {}, {})); }),
              "RedefinitionError: Name 'l1' already defined in this scope");
    EXPECT_TRUE(pb.has_name("l1"));
    EXPECT_FALSE(pb.has_name("l2"));
}

TEST_F(Problems, EmptyProblemPrintsOneNewline) {
    EXPECT_EQ(text(problem({}, {}, {})), "\n");
    // Instances print in name order, whatever order they were passed in, after the newline that an
    // empty problem prints too.
    EXPECT_EQ(text(problem({}, {r2, r1}, {})), "\ninstance robot r1;\ninstance robot r2;\n");
}

TEST_F(Problems, ProblemTextHasDeclarationsInstancesValuesAndStatements) {
    auto location = mf.make_user_type("location");
    auto a = ef.make_instance_reference(r1);
    auto dist_value = std::make_shared<model::FunctionValueImpl>();
    // Gives one argument for a constant with two parameters; the place left open prints as a star,
    // dist(r1, *).
    dist_value->add_assignment({a}, ef.make_integer_constant(4));
    auto dist = mf.make_constant("dist", integer_type, {}, {param("x", robot), param("y", robot)}, {{"", dist_value}});
    auto flag = mf.make_constant("flag", boolean, {}, {}, {{"", std::make_shared<model::FunctionValueImpl>(
                                                                     ef.make_boolean_constant(true))}});
    auto goal = ef.make_fluent_reference(at, {a});
    auto init = ef.make_assign(goal, ef.make_boolean_constant(false));
    auto go = mf.make_action("go", {}, false, {}, {}, {});
    // The types go in as robot, location and are expected by name, while goal and init keep the
    // order given here.
    auto pb = mf.make_problem_instance({go}, {at}, {dist, flag, speed}, {r1, r2}, {robot, location},
                                       {goal, init}, {}, {});
    std::ostringstream expected;
    // The blocks are parted by one blank line each, and the whole text is compared, so moving a
    // block or a blank line fails the test. A constant without parameters prints no parentheses,
    // an action without them does.
    expected << "constant integer dist(robot x, robot y);\n"
             << "constant boolean flag;\n"
             << "constant integer speed(robot r);\n"
             << "\n"
             << "fluent boolean at(robot r);\n"
             << "\n"
             << "type location;\n"
             << "type robot;\n"
             << "\n"
             << "action go() {\n};\n"
             << "\n"
             << "instance robot r1;\n"
             << "instance robot r2;\n"
             << "\n"
             << "dist(r1, *) := 4;\n"
             << "flag := true;\n"
             << "speed(*) := 3;\n"
             << "\n"
             << print_expression(goal) << ";\n"
             << print_expression(init) << ";\n";
    EXPECT_EQ(text(pb), expected.str());
}

TEST_F(Problems, ContainsLabelsAreRecordedForLabelledStatements) {
    auto body = ef.make_fluent_reference(at, {ef.make_instance_reference(r1)});
    auto interval = ef.make_closed_interval(ef.make_integer_constant(0), ef.make_integer_constant(5));
    auto labelled = ef.make_temporal_expression(ef.make_contains(interval, nullptr, "l"), body);
    auto unlabelled = ef.make_temporal_expression(ef.make_contains(interval, nullptr, ""), body);
    auto pb = mf.make_problem_instance({}, {at}, {}, {r1}, {robot}, {labelled, unlabelled}, {}, {});
    EXPECT_EQ(pb->labels.size(), 1u);
    // The label leads to the whole temporal statement, not to the contains interval that carries
    // it or to the body.
    EXPECT_EQ(pb->labels.at("l"), labelled);
    EXPECT_TRUE(pb->has_contains());
    EXPECT_FALSE(pb->has_forall());
    EXPECT_TRUE(pb->has_set_type(robot));
}

TEST_F(Problems, ForallAndContinuousChangeAreSearchedInStatementsActionsAndTypes) {
    auto x = param("x", robot);
    auto quantified = ef.make_forall({x}, {ef.make_fluent_reference(at, {ef.make_parameter_reference(x)})});
    EXPECT_TRUE(mf.make_problem_instance({}, {at}, {}, {}, {robot}, {quantified}, {}, {})->has_forall());
    auto act = mf.make_action("go", {}, false, {}, {quantified}, {});
    EXPECT_TRUE(mf.make_problem_instance({act}, {}, {}, {}, {}, {}, {}, {})->has_forall());
    auto holder = mf.make_user_type("holder");
    // The comparison with the time anchor sits in an action of a user type, and the problem has no
    // actions or statements of its own, so has_continuous_change can find it only by going into
    // the types.
    holder->add_action(mf.make_action("flow", {"holder"}, false, {},
                                      {ef.make_lt(ef.make_time_anchor(), ef.make_integer_constant(1))}, {}));
    auto pb = mf.make_problem_instance({}, {}, {}, {}, {holder}, {}, {}, {});
    EXPECT_TRUE(pb->has_continuous_change());
    EXPECT_FALSE(pb->has_forall());
    EXPECT_FALSE(pb->has_contains());
}

TEST(Metrics, KindsPrintTheirNames) {
    EXPECT_EQ(text(model::MINIMIZE_MAKESPAN), "MINIMIZE_MAKESPAN");
    EXPECT_EQ(text(model::MetricKind(2)), "MINIMIZE_EXPRESSION_ON_FINAL_VALUE");
    EXPECT_EQ(text(model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE), "MAXIMIZE_EXPRESSION_ON_FINAL_VALUE");
    // A number that names no kind prints as nothing instead of failing.
    EXPECT_EQ(text(model::MetricKind(7)), "");
}

using DomainSize = ModelFixture;

TEST_F(DomainSize, CountsTheValuesOfEachFiniteKind) {
    auto other = mf.make_user_type("other");
    auto derived = mf.make_user_type("derived");
    derived->add_base_type(robot);
    auto r3 = mf.make_instance("r3", robot);
    // Three robots, one derived instance and two of an unrelated type, so a count that ignored
    // types or derivation would come out wrong.
    std::map<std::string, std::shared_ptr<model::InstanceImpl>> instances{
        {"r1", r1}, {"r2", r2}, {"r3", r3}, {"o1", mf.make_instance("o1", other)},
        {"o2", mf.make_instance("o2", other)}, {"d1", mf.make_instance("d1", derived)}};
    struct Case {
        std::shared_ptr<model::TypeBase> type;
        std::uint64_t size;
    };
    // An integer range counts high - low + 1, so [-3, 4] has 8 values. A reversed range counts as
    // 0: for 5 to -7 the formula gives -11, which must not reach the unsigned result.
    const Case cases[] = {
        {boolean, 2},
        {mf.make_integer_type(integer(0), integer(0)), 1},
        {mf.make_integer_type(integer(-3), integer(4)), 8},
        {mf.make_rational_type(rational(1), rational(1)), 1},
        {mf.make_rational_type(rational(0), rational(9)), 1},
        {mf.make_integer_type(integer(5), integer(5)), 1},
        // Empty ranges, which the factory refuses, made directly.
        {std::make_shared<model::IntegerTypeBase>(integer(5), integer(4)), 0},
        {std::make_shared<model::IntegerTypeBase>(integer(5), integer(-7)), 0},
        // Three instances of the type and one of a type derived from it.
        {robot, 4},
        {derived, 1},
        {other, 2},
        {mf.make_user_type("lonely"), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(model::domain_size(instances, c.type), c.size) << c.type;
    EXPECT_EQ(model::domain_size(instances, param("p", robot)), 4u);
}

TEST_F(DomainSize, RefusesOversizedRangesAndOtherKinds) {
    const std::map<std::string, std::shared_ptr<model::InstanceImpl>> none;
    // From -1 to 2^64 - 1 there are 2^64 + 1 values, too many for 64 bits; from 1 there are 2^64 -
    // 1, the largest unsigned 64-bit number. The upper bound is given as a string since it exceeds
    // a signed 64-bit number.
    EXPECT_EQ(error_text<InvalidParameterError>(
                  [&] { model::domain_size(none, mf.make_integer_type(integer(-1), integer(std::string("18446744073709551615")))); }),
              "InvalidParameterError: The number of values of type integer [-1, 18446744073709551615] does not fit 64 bits");
    // The largest count that fits.
    EXPECT_EQ(model::domain_size(none, mf.make_integer_type(integer(1), integer(std::string("18446744073709551615")))),
              18446744073709551615ull);
    EXPECT_EQ(error_text<InvalidParameterError>([&] { model::domain_size(none, integer_type); }),
              "InvalidParameterError: No lower bound exists.");
    // The flag true marks the single bound as the lower one, so the upper is missing.
    EXPECT_EQ(error_text<InvalidParameterError>(
                  [&] { model::domain_size(none, mf.make_integer_type(integer(0), true)); }),
              "InvalidParameterError: No upper bound exists.");
    // Strings, sets and unresolved types are not enumerable, and both functions say so with the
    // same error, even for index 0.
    for (std::shared_ptr<model::TypeBase> t : {std::shared_ptr<model::TypeBase>(std::make_shared<model::StringTypeBase>()),
                                               std::shared_ptr<model::TypeBase>(mf.make_set_type(robot)),
                                               std::shared_ptr<model::TypeBase>(mf.make_unresolved_type("u"))}) {
        EXPECT_EQ(error_text<InternalError>([&] { model::domain_size(none, t); }),
                  "InternalError: Found an undefined finite-domain type");
        EXPECT_EQ(error_text<InternalError>([&] { model::domain_item(env, none, t, 0); }),
                  "InternalError: Found an undefined finite-domain type");
    }
}

TEST_F(DomainSize, ItemsFollowTheIndexes) {
    auto scout = mf.make_user_type("scout");
    scout->add_base_type(robot);
    auto s0 = mf.make_instance("s0", scout);
    std::map<std::string, std::shared_ptr<model::InstanceImpl>> instances{{"r1", r1}, {"r2", r2}, {"s0", s0}};
    // Index 0 is true. Index 5 lies beyond the two values but yields false, so callers cannot
    // count on a range error for Booleans.
    EXPECT_EQ(model::domain_item(env, instances, boolean, 0), ef.make_boolean_constant(true));
    EXPECT_EQ(model::domain_item(env, instances, boolean, 5), ef.make_boolean_constant(false));
    // Counts up from the lower bound: -2 + 3 = 1.
    EXPECT_EQ(model::domain_item(env, instances, mf.make_integer_type(integer(-2), integer(2)), 3),
              ef.make_integer_constant(1));
    EXPECT_EQ(model::domain_item(env, instances, mf.make_rational_type(rational(1, 2), rational(1, 2)), 4),
              ef.make_rational_constant(rational(1, 2)));
    // A base type's values include the derived instances, in name order.
    EXPECT_EQ(model::domain_item(env, instances, robot, 1), ef.make_instance_reference(r2));
    EXPECT_EQ(model::domain_item(env, instances, robot, 2), ef.make_instance_reference(s0));
    EXPECT_EQ(model::domain_item(env, instances, scout, 0), ef.make_instance_reference(s0));
    EXPECT_EQ(error_text<InternalError>([&] { model::domain_item(env, instances, robot, 3); }),
              "InternalError: Required element is out-of-bounds!");
    // The index runs over matching instances rather than the whole map: scout has one, so 1 is
    // already out of range.
    EXPECT_EQ(error_text<InternalError>([&] { model::domain_item(env, instances, scout, 1); }),
              "InternalError: Required element is out-of-bounds!");
    // The walk over a whole domain gives the same values.
    model::FiniteDomain domain(env, instances, robot);
    ASSERT_EQ(domain.size(), 3u);
    for (std::uint64_t k = 0; k < domain.size(); ++k) EXPECT_EQ(domain.item(k), model::domain_item(env, instances, robot, k));
    EXPECT_EQ(error_text<InternalError>([&] { domain.item(3); }), "InternalError: Required element is out-of-bounds!");
}

}  // namespace
}  // namespace ruvel::testing
