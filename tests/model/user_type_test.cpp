/*
 * Builds small type hierarchies through the fixture's factory `mf`, links them with bases, nested
 * types and members, and checks how they answer queries, print and are released. Bases and nested
 * types form one graph of what a type holds, and several tests try to close a cycle in it from
 * different sides. Where an operation must be refused, the exact error text is compared and the
 * sets of bases or nested types are read again, so a refusal that left a partial change would fail
 * too. Chains of thousands of types repeat some of these checks at a depth where recursion would
 * be costly.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace ruvel::testing {
namespace {

using UserTypes = ModelFixture;

TEST_F(UserTypes, SetTypesAreNamedAfterTheirElementAndShareItsFiniteness) {
    auto bounded = mf.make_integer_type(integer(0), integer(3));
    // The name is built from the element's own reference name, bounds included, so sets over
    // differently bounded integers have different names.
    EXPECT_EQ(mf.make_set_type(bounded)->reference_name(), "set(integer [0, 3])");
    EXPECT_TRUE(mf.make_set_type(bounded)->is_finite_domain());
    EXPECT_FALSE(mf.make_set_type(integer_type)->is_finite_domain());
    EXPECT_TRUE(mf.make_set_type(robot)->is_finite_domain());
    // Both the name and the finiteness come through two levels: boolean is finite, so its set is,
    // and so is the set of that set.
    auto nested = mf.make_set_type(mf.make_set_type(boolean));
    EXPECT_EQ(nested->reference_name(), "set(set(boolean))");
    EXPECT_TRUE(nested->is_finite_domain());
    EXPECT_EQ(nested->kind(), model::TypeBase::SET);
}

TEST_F(UserTypes, UnresolvedTypeAnswersAsAPlaceholder) {
    auto x = mf.make_unresolved_type("x");
    // Compared with the number itself, so renumbering the kinds fails here.
    EXPECT_EQ(x->kind(), 6);
    EXPECT_TRUE(x->is_unresolved());
    EXPECT_FALSE(x->is_user_defined());
    // A placeholder counts as finite although nothing is known yet of the type that will replace
    // it.
    EXPECT_TRUE(x->is_finite_domain());
    EXPECT_EQ(x->reference_name(), "unresolved<x>");
    EXPECT_EQ(x->name(), "x");
    EXPECT_TRUE(robot->is_user_defined());
    EXPECT_EQ(robot->reference_name(), "robot");
}

TEST_F(UserTypes, DerivationIsDirectOrTransitiveAndNeverReflexive) {
    auto a = mf.make_user_type("A");
    auto b = mf.make_user_type("B");
    auto c = mf.make_user_type("C");
    a->add_base_type(b);
    b->add_base_type(c);
    // The second argument lets the walk go past the direct bases. Even then the starting type is
    // not counted as its own ancestor.
    EXPECT_FALSE(a->is_derived_from(a, true));
    EXPECT_TRUE(a->is_derived_from(b, false));
    EXPECT_TRUE(a->is_derived_from(c, true));
    // C is two steps from A, by way of B, so the direct-only query misses the base that the
    // transitive one above finds.
    EXPECT_FALSE(a->is_derived_from(c, false));
    EXPECT_FALSE(c->is_derived_from(a, true));
}

// The common type of two objects' types: one of them when one derives from
// the other, else their nearest common base, a name settling a tie.
TEST_F(UserTypes, CommonTypeIsTheNearestBaseOfBoth) {
    auto thing = mf.make_user_type("thing");
    auto tool = mf.make_user_type("tool");
    auto part = mf.make_user_type("part");
    auto bolt = mf.make_user_type("bolt");
    auto hammer = mf.make_user_type("hammer");
    auto loose = mf.make_user_type("loose");
    tool->add_base_type(thing);
    part->add_base_type(thing);
    bolt->add_base_type(part);
    hammer->add_base_type(tool);
    // Two bases at one distance from the hammer that the bolt derives from.
    auto metal = mf.make_user_type("metal");
    auto alloy = mf.make_user_type("alloy");
    // After this loop hammer has the bases tool, metal and alloy, and bolt has part, metal and
    // alloy. Both still reach thing, but only in two steps.
    for (const auto& t : {hammer, bolt}) {
        t->add_base_type(metal);
        t->add_base_type(alloy);
    }
    struct Case {
        std::shared_ptr<model::UserTypeImpl> a, b;
        std::shared_ptr<model::TypeBase> common;
    };
    // For bolt and hammer, metal and alloy are one step from each and so beat thing at two steps.
    // Between those two the smaller name wins, alloy, although metal was made and added first. The
    // pair of bolt and thing is asked in both orders, since the answer must not depend on which
    // comes first. A type without bases, such as loose, shares nothing with the others and gives
    // null.
    const std::vector<Case> cases = {
        {part, part, part},     {bolt, thing, thing},  {thing, bolt, thing}, {part, tool, thing},
        {bolt, hammer, alloy},  {loose, thing, nullptr}, {bolt, loose, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a->name() + " and " + c.b->name());
        EXPECT_EQ(model::common_user_type(c.a, c.b), c.common);
    }
    // A type that is not a user type gives null, not an error.
    EXPECT_EQ(model::common_user_type(part, mf.make_boolean_type()), nullptr);
}

// A cycle of bases would keep its types alive through one another: adding
// or resolving a base that closes one is refused and changes nothing.
TEST_F(UserTypes, CyclicInheritanceIsRefused) {
    auto a = mf.make_user_type("A");
    auto b = mf.make_user_type("B");
    auto c = mf.make_user_type("C");
    a->add_base_type(b);
    b->add_base_type(c);
    EXPECT_EQ(error_text<InvalidParameterError>([&] { a->add_base_type(a); }),
              "InvalidParameterError: Cyclic inheritance: type 'A' cannot derive from itself");
    EXPECT_EQ(error_text<InvalidParameterError>([&] { b->add_base_type(a); }),
              "InvalidParameterError: Cyclic inheritance: type 'B' cannot derive from 'A', which derives from 'B'");
    EXPECT_EQ(error_text<InvalidParameterError>([&] { c->add_base_type(a); }),
              "InvalidParameterError: Cyclic inheritance: type 'C' cannot derive from 'A', which derives from 'C'");
    // The placeholder shares the name "A" but is a separate object without bases, so adding it
    // closes no cycle. The cycle would arise only when the real A takes its place, which is why
    // resolving has to check as well.
    auto placeholder = mf.make_unresolved_type("A");
    c->add_base_type(placeholder);
    EXPECT_EQ(error_text<InvalidParameterError>([&] { c->resolve_base_type(placeholder, a); }),
              "InvalidParameterError: Cyclic inheritance: type 'C' cannot derive from 'A', which derives from 'C'");
    // After the refused resolution the placeholder is still C's single base: it must not be
    // removed before the check has passed.
    EXPECT_EQ(c->base_types().size(), 1u);
    EXPECT_EQ(c->base_types().count(placeholder), 1u);
    EXPECT_TRUE(a->base_types().count(b) == 1 && a->base_types().size() == 1);
    EXPECT_TRUE(b->base_types().count(c) == 1 && b->base_types().size() == 1);
    EXPECT_FALSE(c->is_derived_from(a, true));
    // A diamond is no cycle.
    auto d = mf.make_user_type("D");
    // D reaches C twice, directly and through A and B. Meeting a type a second time on the way up
    // is therefore not enough to call it a cycle; only reaching the starting type is.
    d->add_base_type(a);
    d->add_base_type(c);
    EXPECT_TRUE(d->is_derived_from(c, true));
}

// A type holds its nested types too: nesting a type in itself, or in a type
// it holds through bases or nested types, is refused like a cyclic base.
TEST_F(UserTypes, TypesCannotHoldThemselvesThroughNestingAndBases) {
    auto a = mf.make_user_type("A");
    auto b = mf.make_user_type("B");
    auto c = mf.make_user_type("C");
    a->add_user_type(b);
    EXPECT_EQ(error_text<InvalidParameterError>([&] { a->add_user_type(a); }),
              "InvalidParameterError: User type 'A' cannot be declared inside itself");
    EXPECT_EQ(error_text<InvalidParameterError>([&] { b->add_user_type(a); }),
              "InvalidParameterError: User type 'A' cannot be declared inside 'B', which it contains");
    EXPECT_EQ(error_text<InvalidParameterError>([&] { b->add_base_type(a); }),
              "InvalidParameterError: Cyclic inheritance: type 'B' cannot derive from 'A', which contains it");
    // The path now mixes both kinds of link: C holds A as a base, and A holds B as a nested type.
    // Nesting C in B would close the ring, though neither kind of link forms one alone.
    c->add_base_type(a);
    EXPECT_EQ(error_text<InvalidParameterError>([&] { b->add_user_type(c); }),
              "InvalidParameterError: User type 'C' cannot be declared inside 'B', which it contains");
    EXPECT_TRUE(b->user_types.empty());
    EXPECT_TRUE(b->base_types().empty());
    // A type may still derive from a sibling nested type, or nest a type that
    // derives from a type it does not hold.
    auto d = mf.make_user_type("D");
    // A holds B and D, and D holds B, but nothing leads from B back to D or A, so the new base is
    // accepted.
    a->add_user_type(d);
    d->add_base_type(b);
    b->add_user_type(mf.make_user_type("E"));
}

// A chain nested innermost first, each owner already held by a type derived
// from it: a cycle back to the innermost type is found from either end.
TEST_F(UserTypes, NestingCyclesAreFoundInLongHeldChains) {
    std::vector<std::shared_ptr<model::UserTypeImpl>> chain, derived;
    for (int k = 0; k < 2000; ++k) {
        chain.push_back(mf.make_user_type("N" + std::to_string(k)));
        derived.push_back(mf.make_user_type("D" + std::to_string(k)));
        // The derived type is linked before the nesting below, so each owner already has a holder
        // when it takes in the previous type. In the end N1999 holds N0 through 1999 nestings, and
        // D1999 holds N1999 as its base.
        derived.back()->add_base_type(chain.back());
        if (k > 0) chain[k]->add_user_type(chain[k - 1]);
    }
    EXPECT_EQ(error_text<InvalidParameterError>([&] { chain.front()->add_user_type(chain.back()); }),
              "InvalidParameterError: User type 'N1999' cannot be declared inside 'N0', which it contains");
    EXPECT_EQ(error_text<InvalidParameterError>([&] { chain.front()->add_base_type(derived.back()); }),
              "InvalidParameterError: Cyclic inheritance: type 'N0' cannot derive from 'D1999', which contains it");
    EXPECT_TRUE(chain.front()->user_types.empty());
    EXPECT_TRUE(chain.front()->base_types().empty());
}

// Derivation is walked without recursion: a chain of thousands of types.
TEST_F(UserTypes, DerivationWalksDeepHierarchies) {
    std::vector<std::shared_ptr<model::UserTypeImpl>> chain{mf.make_user_type("T0")};
    for (int k = 1; k < 20000; ++k) {
        chain.push_back(mf.make_user_type("T" + std::to_string(k)));
        // Each new type becomes the base of the previous one, so T0 is the most derived and T19999
        // the root. The last check below has to follow the whole chain to find that T0 already
        // derives from T19999.
        chain[k - 1]->add_base_type(chain[k]);
    }
    EXPECT_TRUE(chain.front()->is_derived_from(chain.back(), true));
    EXPECT_FALSE(chain.back()->is_derived_from(chain.front(), true));
    EXPECT_EQ(error_text<InvalidParameterError>([&] { chain.back()->add_base_type(chain.front()); }),
              "InvalidParameterError: Cyclic inheritance: type 'T19999' cannot derive from 'T0', which derives from 'T19999'");
}

TEST_F(UserTypes, ResolveBaseTypeReplacesOnlyAPresentBase) {
    auto truck = mf.make_user_type("truck");
    auto vehicle = mf.make_user_type("vehicle");
    auto placeholder = mf.make_unresolved_type("vehicle");
    // Resolving a base that was never added does nothing: no error, and vehicle is not slipped in
    // as a new base.
    truck->resolve_base_type(placeholder, vehicle);
    EXPECT_TRUE(truck->base_types().empty());
    truck->add_base_type(placeholder);
    // Adding the same base twice keeps one entry, so a single resolution leaves no placeholder
    // behind.
    truck->add_base_type(placeholder);
    EXPECT_EQ(truck->base_types().size(), 1u);
    truck->resolve_base_type(placeholder, vehicle);
    EXPECT_EQ(truck->base_types().count(vehicle), 1u);
    EXPECT_EQ(truck->base_types().count(placeholder), 0u);
}

TEST_F(UserTypes, ResolveOperationsReplaceWithoutRedefinitionCheck) {
    auto truck = mf.make_user_type("truck");
    auto first = mf.make_fluent("load", integer_type, {"truck"}, {});
    auto second = mf.make_fluent("load", boolean, {"truck"}, {});
    truck->add_fluent(first);
    // The second fluent has the same name but another type, and it takes the place of the first in
    // the map keyed by name.
    truck->resolve_fluent(second);
    EXPECT_EQ(truck->fluents.at("load"), second);
    auto c = mf.make_constant("cap", integer_type, {"truck"}, {}, {});
    // No constant "cap" exists yet, so resolving also serves to put in a new entry.
    truck->resolve_constant(c);
    EXPECT_EQ(truck->constants.at("cap"), c);
}

TEST_F(UserTypes, EmptyTypePrintsOnOneLineWithItsBases) {
    auto truck = mf.make_user_type("truck");
    truck->add_base_type(mf.make_user_type("vehicle"));
    // A set type alone does not open a member block.
    truck->add_set_type(mf.make_set_type(robot));
    EXPECT_EQ(text(truck), "type truck < vehicle;");
}

TEST_F(UserTypes, TypeWithMembersPrintsItsScopeAndConstantValues) {
    auto truck = mf.make_user_type("truck");
    auto t1 = mf.make_instance("t1", truck);
    auto a = param("a", robot);
    auto b = param("b", robot);
    auto ra = ef.make_instance_reference(r1);
    auto value = std::make_shared<model::FunctionValueImpl>();
    // One argument is given for a constant of two parameters. The open position is printed as `*`,
    // giving `t1.dist(r1, *) := 4`.
    value->add_assignment({ra}, ef.make_integer_constant(4));
    auto dist = mf.make_constant("dist", integer_type, {"truck"}, {a, b}, {{"t1", value}});
    auto cap_value = std::make_shared<model::FunctionValueImpl>(ef.make_integer_constant(9));
    auto cap = mf.make_constant("cap", integer_type, {"truck"}, {}, {{"t1", cap_value}});
    // Added before cap, yet expected after it in the text. The values follow the closed type
    // block, each prefixed with the instance that keys it.
    truck->add_constant(dist);
    truck->add_constant(cap);
    truck->add_fluent(mf.make_fluent("loaded", boolean, {"truck"}, {}));
    EXPECT_EQ(text(truck),
              "type truck with {\n"
              "constant integer cap;\n"
              "constant integer dist(robot a, robot b);\n"
              "\n"
              "fluent boolean loaded;\n"
              "};\n"
              "t1.cap := 9;\n"
              "t1.dist(r1, *) := 4;\n");
}

TEST_F(UserTypes, ForallAndContinuousChangeAreFoundInNestedActions) {
    auto outer = mf.make_user_type("outer");
    auto inner = mf.make_user_type("inner");
    outer->add_user_type(inner);
    EXPECT_FALSE(outer->has_forall());
    auto x = param("x", robot);
    auto body = ef.make_fluent_reference(at, {ef.make_parameter_reference(x)});
    // The quantifier sits below a negation, so looking only at the top of each condition would
    // miss it.
    auto quantified = ef.make_not(ef.make_forall({x}, {body}));
    inner->add_action(mf.make_action("go", {"outer", "inner"}, false, {}, {quantified}, {}));
    // The same question was answered with false before the action was added to the inner type, so
    // an answer remembered by the outer type would be stale here.
    EXPECT_TRUE(outer->has_forall());
    EXPECT_FALSE(outer->has_continuous_change());
    // Comparing the time anchor with a constant is what counts as continuous change; the
    // quantified condition of the first action did not.
    inner->add_action(mf.make_action("flow", {"outer", "inner"}, false, {},
                                     {ef.make_lt(ef.make_time_anchor(), ef.make_integer_constant(3))}, {}));
    EXPECT_TRUE(outer->has_continuous_change());
}

TEST_F(UserTypes, ALongChainOfBasesIsReleasedWithoutRecursion) {
    // Each type holds its base; only the most derived one is kept. Released
    // by recursion, a chain this long overflows the call stack under the
    // sanitizers.
    auto derived = mf.make_user_type("A0");
    // A weak pointer watches the innermost base without keeping it alive. It could not expire
    // below if anything besides the chain, such as the factory, still owned that type.
    const std::weak_ptr<model::UserTypeImpl> first = derived;
    for (int i = 1; i < 20000; ++i) {
        auto next = mf.make_user_type("A" + std::to_string(i));
        next->add_base_type(derived);
        // Moving on drops the local hold on the previous type, which from here lives only as the
        // base of the new one. The single reset after the loop therefore sets off the release of
        // all 20000.
        derived = next;
    }
    derived.reset();
    EXPECT_TRUE(first.expired());
}

}  // namespace
}  // namespace ruvel::testing
