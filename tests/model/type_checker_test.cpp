/*
 * Feeds expression nodes to the type checker and compares what comes back: the name or the pointer
 * of the resulting type, or the complete text of the error thrown. Many cases sit in tables of
 * label, builder and expected text; a loop builds the node, checks it and leaves the label in a
 * trace. The fixture supplies related and unrelated user types, sets and numeric variables for the
 * tables to combine. One memoizing checker serves a whole test, so types found earlier stay
 * remembered within it. Tests that need planted operand types or a second set of type objects
 * construct a private checker on the same environment.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "checker_fixture.h"
#include "long_text.h"

namespace ruvel::testing {
namespace {

// The operands shared by the tests. GoogleTest constructs the fixture anew for each test, so
// members added to a type or types remembered by the checker in one test do not reach the next.
// The user types form a small tree: subrobot and sibling both derive from robot, while other
// stands apart. That gives the three relations the rules distinguish: derived to base, two types
// that meet at a common base, and no common type.
class TypeChecker : public CheckerFixture {
protected:
    TypeChecker() {
        sub = mf.make_user_type("subrobot");
        // This link is what makes s1 a value of robot as well; the cases that compare s1 with r1,
        // or assign it to a fluent of type robot, are refused without it.
        sub->add_base_type(robot);
        s1 = mf.make_instance("s1", sub);
        // Left without a base type on purpose of the refusals: nothing joins it to robot, so sets
        // and instances of the two have no type to meet at.
        other = mf.make_user_type("other");
        elsewhere = mf.make_instance("elsewhere", other);
        // A second child of robot. Together s1 and k1 show that two types, neither of which
        // derives from the other, still meet one step up: the set of both has type set(robot).
        sibling = mf.make_user_type("sibling");
        sibling->add_base_type(robot);
        k1 = mf.make_instance("k1", sibling);
        robots = var("robots", mf.make_set_type(robot));
        subs = var("subs", mf.make_set_type(sub));
        others = var("others", mf.make_set_type(other));
        // The element range is 0 to 9, so that 50 lies outside it. Membership ignores bounds and
        // accepts 50 in this set, while the result of an intersection still shows the range as
        // integer [0, 9].
        ints = var("ints", mf.make_set_type(mf.make_integer_type(integer(0), integer(9))));
        x = ivar("x", 0, 10);
        // Has the same bounds as x, so where a case with x and y is refused the cause is rational
        // against integer and not the range.
        y = qvar("y", 0, 10);
        // A Boolean that can itself hold a value. It can therefore be the target of a refused
        // increase, where the complaint has to be about the operand types and not about the
        // target.
        b = var("b", boolean);
        interval = ef.make_closed_interval(ef.make_start_anchor(), ef.make_end_anchor());
        // The value 3 lies inside the range 0 to 10 of x, so this statement is well typed and has
        // type void. Cases that refuse it, such as a conjunction, do so for being void and not for
        // an error inside it.
        effect = ef.make_assign(x, i(3));
    }

    std::shared_ptr<model::UserTypeImpl> sub;
    std::shared_ptr<model::UserTypeImpl> other, sibling;
    // s1 is a value of subrobot and robot, k1 of sibling and robot, elsewhere of other alone.
    std::shared_ptr<model::InstanceImpl> s1, elsewhere, k1;
    // Raw pointers to nodes made through the factory; the fixture never deletes them. Several
    // cases of one test reuse the same node, so it may already be memoized when a later case
    // reaches it.
    Node *robots, *subs, *others, *ints, *x, *y, *b, *interval, *effect;
};

// A case the checker must accept. The node is made by a function and not stored, so building
// happens in the loop, one case at a time. The type is given as text, for instance "set(integer
// [1, 2])", which lets the table describe types whose objects are private to a checker.
struct Accepted {
    std::string label;
    std::function<Node*()> build;
    std::string type;
};

// Runs through the rule of each kind of expression listed. Rational types print as "float",
// statements have type void, and a number has a range of one value, so 5 is integer [5, 5]. A set
// constant covers its elements: x with 0 to 10, y with 0 to 10 and -1 give the lowest bound -1 and
// the highest bound 10, and the one rational among them makes the result set(float [-1, 10]). An
// element without bounds removes them from the result, which leaves set(integer).
TEST_F(TypeChecker, WellTypedExpressionsGetTheirTypes) {
    // Both this parameter and the action below are captured by reference in the table. They have
    // to stay in this function, where they outlive the loop that calls the builders.
    auto p = param("p", robot);
    auto status_action = mf.make_action("go", {}, false, {}, {}, {});
    // The empty operand lists are edge cases of their own: a conjunction of nothing is boolean,
    // and a set of nothing is set(void). That void element type acts as a wildcard, so r1 may be
    // looked up in the empty set and a union with it takes the type of the other side, whichever
    // side that is.
    std::vector<Accepted> cases = {
        {"and without operands", [&] { return ef.make_and(std::vector<Node*>{}); }, "boolean"},
        {"and", [&] { return ef.make_and(b, t()); }, "boolean"},
        {"or", [&] { return ef.make_or(b, ef.make_boolean_constant(false)); }, "boolean"},
        {"not", [&] { return ef.make_not(b); }, "boolean"},
        {"imply", [&] { return ef.make_imply(b, t()); }, "boolean"},
        {"iff", [&] { return ef.make_iff(b, t()); }, "boolean"},
        {"lt of integer and rational", [&] { return ef.make_lt(x, y); }, "boolean"},
        {"le", [&] { return ef.make_le(x, i(2)); }, "boolean"},
        {"gt", [&] { return ef.make_gt(y, q(1, 2)); }, "boolean"},
        {"ge", [&] { return ef.make_ge(x, y); }, "boolean"},
        {"equality of integers", [&] { return ef.make_equals(x, i(4)); }, "boolean"},
        {"equality of instances", [&] { return ef.make_equals(o1(), ef.make_instance_reference(r2)); }, "boolean"},
        {"equality of instances of a base and a derived type",
         [&] { return ef.make_equals(o1(), ef.make_instance_reference(s1)); }, "boolean"},
        {"equality of instances of a derived and a base type",
         [&] { return ef.make_equals(ef.make_instance_reference(s1), o1()); }, "boolean"},
        {"assign of a derived instance to a base-typed fluent",
         [&] { return ef.make_assign(var("holder", robot), ef.make_instance_reference(s1)); }, "void"},
        {"integer constant", [&] { return i(5); }, "integer [5, 5]"},
        {"rational constant", [&] { return q(1, 2); }, "float [1/2, 1/2]"},
        {"start", [&] { return ef.make_start_anchor(); }, "float"},
        {"end", [&] { return ef.make_end_anchor(); }, "float"},
        {"duration", [&] { return ef.make_duration_anchor(); }, "float"},
        {"time", [&] { return ef.make_time_anchor(); }, "float"},
        {"label reference", [&] { return ef.make_label_reference("l"); }, "float"},
        {"true", [&] { return t(); }, "boolean"},
        {"false", [&] { return ef.make_boolean_constant(false); }, "boolean"},
        {"action status", [&] { return ef.make_action_status_is(status_action, "running"); }, "boolean"},
        {"dot takes its second child's type", [&] { return ef.make_scoping(o1(), x); }, "integer [0, 10]"},
        {"forall", [&] { return ef.make_forall({p}, {ef.make_equals(ef.make_parameter_reference(p), o1())}); },
         "void"},
        {"parameter", [&] { return ef.make_parameter_reference(p); }, "robot"},
        {"instance", [&] { return o1(); }, "robot"},
        {"instance of a derived type", [&] { return ef.make_instance_reference(s1); }, "subrobot"},
        {"fluent", [&] { return ef.make_fluent_reference(at, {o1()}); }, "boolean"},
        {"constant", [&] { return ef.make_constant_reference(speed, {o1()}); }, "integer"},
        {"integer in a set of integers whatever the bounds", [&] { return ef.make_in(i(50), ints); }, "boolean"},
        {"instance in a set of its type", [&] { return ef.make_in(o1(), robots); }, "boolean"},
        {"anything in the empty set", [&] { return ef.make_in(o1(), ef.make_set_constant({})); }, "boolean"},
        {"empty set", [&] { return ef.make_set_constant({}); }, "set(void)"},
        {"set of integers spans their values", [&] { return ef.make_set_constant({i(1), i(2)}); },
         "set(integer [1, 2])"},
        {"set of integers in any order", [&] { return ef.make_set_constant({i(7), i(-2), i(3)}); },
         "set(integer [-2, 7])"},
        {"set of an integer then a rational", [&] { return ef.make_set_constant({i(1), q(1, 2)}); },
         "set(float [1/2, 1])"},
        {"set of a rational then an integer", [&] { return ef.make_set_constant({q(1, 2), i(1)}); },
         "set(float [1/2, 1])"},
        {"set of a rational then integers", [&] { return ef.make_set_constant({q(1, 2), i(1), i(7)}); },
         "set(float [1/2, 7])"},
        {"set of numeric variables spans their ranges", [&] { return ef.make_set_constant({x, y, i(-1)}); },
         "set(float [-1, 10])"},
        {"set of a number without upper bound", [&] { return ef.make_set_constant({i(1), var("n", integer_type)}); },
         "set(integer)"},
        {"set of instances of a type then a derived type",
         [&] { return ef.make_set_constant({o1(), ef.make_instance_reference(s1)}); }, "set(robot)"},
        {"set of instances", [&] { return ef.make_set_constant({o1(), ef.make_instance_reference(r2)}); },
         "set(robot)"},
        {"subset", [&] { return ef.make_subset(robots, robots); }, "boolean"},
        {"union of the empty set and a set", [&] { return ef.make_union(ef.make_set_constant({}), robots); },
         "set(robot)"},
        {"union of a set and the empty set", [&] { return ef.make_union(robots, ef.make_set_constant({})); },
         "set(robot)"},
        {"intersection of integer sets takes the first type",
         [&] { return ef.make_intersection(ints, ef.make_set_constant({i(1)})); }, "set(integer [0, 9])"},
        {"difference", [&] { return ef.make_difference(robots, robots); }, "set(robot)"},
        {"assign", [&] { return effect; }, "void"},
        {"increase", [&] { return ef.make_increase(x, i(1)); }, "void"},
        {"decrease", [&] { return ef.make_decrease(y, q(1, 2)); }, "void"},
        {"assign of a rational variable from an integer", [&] { return ef.make_assign(y, x); }, "void"},
        {"in_assign of the duration", [&] { return ef.make_in_assign(ef.make_duration_anchor(),
                                                                      ef.make_closed_interval(i(1), i(2))); },
         "void"},
        {"closed interval", [&] { return interval; }, "interval"},
        {"point interval", [&] { return ef.make_point_interval(q(1, 2)); }, "interval"},
        {"timed effect", [&] { return ef.make_temporal_expression(interval, effect); }, "void"},
        {"timed condition", [&] { return ef.make_temporal_expression(interval, b); }, "boolean"},
        {"contains with one operand", [&] { return ef.make_contains(interval, nullptr, ""); }, "interval"},
        {"contains with a duration", [&] { return ef.make_contains(interval, i(5), "l"); }, "interval"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Node* n = c.build();
        // Compares printed names, because the interval and void types are separate objects in each
        // checker and could not be written into the table as factory types.
        EXPECT_EQ(type_name(n), c.type);
    }
}

// These comparisons are between pointers, so they ask for the very same type object and not just
// an equal one. Code that compares types by address depends on this for the types the model
// factory makes.
TEST_F(TypeChecker, ResultsAreSharedTypeObjects) {
    EXPECT_EQ(type_of(i(5)), type_of(i(5)));
    // The checker has to obtain its type from the model factory with both bounds set to 5; an
    // object made any other way would have a different address.
    EXPECT_EQ(type_of(i(5)), mf.make_integer_type(integer(5), integer(5)));
    EXPECT_EQ(type_of(t()), mf.make_boolean_type());
    Node* timed = ef.make_temporal_expression(interval, effect);
    EXPECT_EQ(type_of(timed), type_of(effect));  // the body's type object itself
    // A dot expression passes on the type of its second child, so the object on the left has no
    // influence on the result.
    EXPECT_EQ(type_of(ef.make_scoping(o1(), x)), type_of(x));
    // The empty set has type set(void), yet the union neither returns that nor makes a new type:
    // it hands back the type object of robots.
    EXPECT_EQ(type_of(ef.make_union(ef.make_set_constant({}), robots)), type_of(robots));
}

// Interval and void types belong to the checker that made them. Two checkers on one environment
// return different objects for the same node, so a caller has to ask is_interval() or is_void()
// and must not compare addresses across checkers.
TEST_F(TypeChecker, PrivateTypesAreRecognisedByCodeNotIdentity) {
    // This local hides the fixture's user type of the same name until the end of the test.
    model::ExpressionTypeChecker other(env);
    auto mine = type_of(interval);
    auto theirs = other(interval);
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(theirs->is_interval());
    EXPECT_FALSE(theirs->is_finite_domain());
    EXPECT_TRUE(other(effect)->is_void());
    // Void is as private as the interval type, although both checkers were given the identical
    // effect node.
    EXPECT_NE(other(effect), type_of(effect));
    // Each checker's void type gives its own empty-set type.
    EXPECT_NE(other(ef.make_set_constant({})), type_of(ef.make_set_constant({})));
}

// A case the checker must refuse although the node can be built. The loop completes the message:
// the error's name, then the opening, then the printed node.
struct Refused {
    std::string label;
    std::function<Node*()> build;
    std::string opening;  // the text before the node's text
};

// In these cases the children are well typed by themselves and the rule of the outermost node
// refuses them, which is why the message ends with the text of the whole node. Some pairs are
// refused in one direction only: x := y fails because a rational cannot go into an integer, while
// y := x is accepted. Membership is stricter and refuses integer against rational both ways.
// Assigning 20 to x fails because [20, 20] and [0, 10] have no value in common, whereas 3 passes.
TEST_F(TypeChecker, IllTypedExpressionsAreRefusedWithTheRuleText) {
    std::vector<Refused> cases = {
        {"and of an effect", [&] { return ef.make_and(b, effect); }, "Found an and having a non-boolean operand: "},
        {"or of a number", [&] { return ef.make_or(x, b); }, "Found an or having a non-boolean operand: "},
        {"not of a number", [&] { return ef.make_not(x); }, "Found a not having a non-boolean operand: "},
        {"imply", [&] { return ef.make_imply(b, x); }, "Found an imply having a non-boolean operand: "},
        {"iff", [&] { return ef.make_iff(i(1), b); }, "Found an iff having a non-boolean operand: "},
        {"lt", [&] { return ef.make_lt(x, b); }, "Found a '<' having a non-numeric operand: "},
        {"le", [&] { return ef.make_le(o1(), x); }, "Found a '<=' having a non-numeric operand: "},
        {"gt", [&] { return ef.make_gt(b, x); }, "Found a '>' having a non-numeric operand: "},
        {"ge", [&] { return ef.make_ge(x, robots); }, "Found a '>=' having a non-numeric operand: "},
        {"equality of a number and a Boolean", [&] { return ef.make_equals(x, b); },
         "Found an equality having non-compatible operands: "},
        {"equality of an instance and a set", [&] { return ef.make_equals(o1(), robots); },
         "Found an equality having non-compatible operands: "},
        {"equality of instances of unrelated types",
         [&] { return ef.make_equals(ef.make_instance_reference(s1), ef.make_instance_reference(elsewhere)); },
         "Found an equality having non-compatible operands: "},
        {"assign of a base instance to a fluent of a derived type",
         [&] { return ef.make_assign(var("sub_holder", sub), o1()); },
         "Found an assign having non-compatible operands: "},
        {"rational in a set of integers", [&] { return ef.make_in(y, ints); },
         "Found an expression having non-compatible operands: "},
        {"integer in a set of rationals", [&] { return ef.make_in(x, ef.make_set_constant({q(1, 2)})); },
         "Found an expression having non-compatible operands: "},
        {"in a non-set", [&] { return ef.make_in(o1(), x); }, "Found an expression having non-compatible operands: "},
        {"subset of a non-set", [&] { return ef.make_subset(robots, o1()); },
         "Found an expression having non-compatible operands: "},
        {"subset of sets of unrelated user types", [&] { return ef.make_subset(robots, others); },
         "Found an expression having non-compatible operands: "},
        {"union with a non-set", [&] { return ef.make_union(x, robots); },
         "Found an expression having non-compatible operands: "},
        {"intersection of instance and integer sets", [&] { return ef.make_intersection(robots, ints); },
         "Found an expression having non-compatible operands: "},
        {"difference", [&] { return ef.make_difference(ints, subs); },
         "Found an expression having non-compatible operands: "},
        {"set constant of mixed elements", [&] { return ef.make_set_constant({o1(), i(1)}); },
         "Found an expression having non-compatible operands: "},
        {"set constant of a number then an instance", [&] { return ef.make_set_constant({i(1), o1()}); },
         "Found an expression having non-compatible operands: "},
        {"set constant of a number then a Boolean", [&] { return ef.make_set_constant({i(1), i(2), t()}); },
         "Found an expression having non-compatible operands: "},
        {"assign of a Boolean to a number", [&] { return ef.make_assign(x, t()); },
         "Found an assign having non-compatible operands: "},
        {"assign out of range", [&] { return ef.make_assign(x, i(20)); },
         "Found an assign having non-compatible operands: "},
        {"assign of a rational to an integer", [&] { return ef.make_assign(x, y); },
         "Found an assign having non-compatible operands: "},
        {"increase", [&] { return ef.make_increase(b, i(1)); }, "Found an increase having non-compatible operands: "},
        {"decrease", [&] { return ef.make_decrease(x, o1()); }, "Found an decrease having non-compatible operands: "},
        {"interval with a Boolean bound", [&] { return ef.make_closed_interval(ef.make_start_anchor(), b); },
         "Found an interval having a non-numeric bound: "},
        {"point interval of an instance", [&] { return ef.make_point_interval(o1()); },
         "Found an interval having a non-numeric bound: "},
        {"temporal expression over a number", [&] { return ef.make_temporal_expression(i(1), b); },
         "Found a temporal expression having a non-interval as first operand: "},
        {"temporal expression of a number", [&] { return ef.make_temporal_expression(interval, x); },
         "Found a temporal expression having a non-boolean and non-void as second operand: "},
        {"contains of a number", [&] { return ef.make_contains(x, nullptr, ""); },
         "Found a containment expression having a non-interval as first operand: "},
        {"contains with a Boolean duration", [&] { return ef.make_contains(interval, b, ""); },
         "Found a containment expression having a non-numeric as second operand: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Built before the checked call, for two reasons: an error from the factory cannot be
        // taken for a refusal by the checker, and the expected text needs the node for print().
        Node* n = c.build();
        // The full message is compared, so changing a word or a space in a rule's text means
        // changing it in this table too.
        EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(n); }),
                  "TypeCheckingError: " + c.opening + print(n));
    }
}

// Only what holds a value is given one: a fluent, a constant (initialised
// where the readers and makers allow it) and, by an assignment, the duration;
// a member access gives its member the value. An instance, a parameter, a
// number or an expression is refused, whatever the value.
TEST_F(TypeChecker, OnlyWhatHoldsAValueIsAssigned) {
    auto p = param("p", robot);
    // One node serves both tables below: giving the duration a value by assignment is accepted,
    // but increasing it is refused, although the operand types are numeric in both.
    Node* duration = ef.make_duration_anchor();
    // For a member access the second child decides. Here it is a fluent or a constant, so r1 on
    // the left does no harm; in the other table the second child is an instance and the assignment
    // is refused.
    std::vector<Accepted> accepted = {
        {"fluent", [&] { return ef.make_assign(ef.make_fluent_reference(at, {o1()}), t()); }, "void"},
        {"constant", [&] { return ef.make_assign(ef.make_constant_reference(speed, {o1()}), i(4)); }, "void"},
        {"duration", [&] { return ef.make_assign(duration, i(3)); }, "void"},
        {"member fluent", [&] { return ef.make_assign(ef.make_scoping(o1(), x), i(3)); }, "void"},
        {"member constant",
         [&] { return ef.make_assign(ef.make_scoping(o1(), ef.make_constant_reference(speed, {o1()})), i(3)); },
         "void"},
        {"increase of a fluent", [&] { return ef.make_increase(x, i(1)); }, "void"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(type_name(c.build()), c.type);
    }
    // Several of these have matching types on both sides, such as r1 := r2 or 1 := 1, so the types
    // cannot be the cause. The increase of an instance has both a wrong target and a non-numeric
    // type, and the message is about the target: that check has to come before the one on operand
    // types.
    const std::vector<std::pair<const char*, std::function<Node*()>>> refused = {
        {"instance", [&] { return ef.make_assign(o1(), ef.make_instance_reference(r2)); }},
        {"instance given itself", [&] { return ef.make_assign(o1(), o1()); }},
        {"parameter", [&] { return ef.make_assign(ef.make_parameter_reference(p), o1()); }},
        {"number", [&] { return ef.make_assign(i(1), i(1)); }},
        {"sum", [&] { return ef.make_assign(ef.make_plus(x, i(1)), i(2)); }},
        {"set constant", [&] { return ef.make_assign(ef.make_set_constant({o1()}), robots); }},
        {"member instance", [&] { return ef.make_assign(ef.make_scoping(o1(), o1()), o1()); }},
        {"increase of an instance", [&] { return ef.make_increase(o1(), i(1)); }},
        {"decrease of a number", [&] { return ef.make_decrease(i(3), i(1)); }},
        {"increase of the duration", [&] { return ef.make_increase(duration, i(1)); }},
    };
    for (const auto& [label, build] : refused) {
        SCOPED_TRACE(label);
        Node* n = build();
        // No opening is stored per case because the same sentence is expected for assignments,
        // increases and decreases alike.
        EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(n); }),
                  "TypeCheckingError: Only a fluent can be assigned a value: " + print(n));
    }
}

// An object of a derived type belongs to a set of its base type: in every
// set operation, set literal and set assignment the sets meet at the nearest
// type of which both element types are values.
TEST_F(TypeChecker, SetsOfObjectsMeetAlongTheHierarchy) {
    // The two references are reused across the cases below. Alone s1 gives set(subrobot); with k1
    // beside it the element type has to climb to robot.
    Node* s1_ref = ef.make_instance_reference(s1);
    Node* k1_ref = ef.make_instance_reference(k1);
    // The result depends on the operation. A union must hold the values of both sides, so robots
    // and subs give set(robot) in either order. An intersection can hold just what is in both, so
    // it gives set(subrobot) in either order. A difference removes from its first operand and
    // keeps that type. Subset and equality accept the pair both ways round, since they merely
    // compare.
    std::vector<Accepted> accepted = {
        {"derived instance in a set of the base type", [&] { return ef.make_in(s1_ref, robots); }, "boolean"},
        {"set constant of a derived then a base instance", [&] { return ef.make_set_constant({s1_ref, o1()}); },
         "set(robot)"},
        {"set constant of two derived types", [&] { return ef.make_set_constant({s1_ref, k1_ref}); }, "set(robot)"},
        {"set constant of one derived type", [&] { return ef.make_set_constant({s1_ref}); }, "set(subrobot)"},
        {"union of a base and a derived set", [&] { return ef.make_union(robots, subs); }, "set(robot)"},
        {"union of a derived and a base set", [&] { return ef.make_union(subs, robots); }, "set(robot)"},
        {"union of sets of two derived types",
         [&] { return ef.make_union(subs, ef.make_set_constant({k1_ref})); }, "set(robot)"},
        {"intersection takes the derived type", [&] { return ef.make_intersection(robots, subs); }, "set(subrobot)"},
        {"intersection takes the derived type in either order", [&] { return ef.make_intersection(subs, robots); },
         "set(subrobot)"},
        {"difference takes the first type", [&] { return ef.make_difference(subs, robots); }, "set(subrobot)"},
        {"subset of a derived and a base set", [&] { return ef.make_subset(subs, robots); }, "boolean"},
        {"subset of a base and a derived set", [&] { return ef.make_subset(robots, subs); }, "boolean"},
        {"assign of a derived set to a base set", [&] { return ef.make_assign(robots, subs); }, "void"},
        {"assign of a set constant of derived instances to a base set",
         [&] { return ef.make_assign(robots, ef.make_set_constant({s1_ref, k1_ref})); }, "void"},
        {"equality of a derived and a base set", [&] { return ef.make_equals(subs, robots); }, "boolean"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(type_name(c.build()), c.type);
    }
    // Where a value has to fit a target, direction matters: s1 may be looked up in robots but r1
    // not in subs, and subs may be assigned to robots but not the reverse. The last case takes two
    // steps: the union of subs with {r1} is well typed as set(robot), and then the assignment to
    // subs refuses it.
    std::vector<Refused> refused = {
        {"base instance in a set of a derived type", [&] { return ef.make_in(o1(), subs); },
         "Found an expression having non-compatible operands: "},
        {"instance in a set of an unrelated type", [&] { return ef.make_in(s1_ref, others); },
         "Found an expression having non-compatible operands: "},
        {"union of sets of unrelated types", [&] { return ef.make_union(robots, others); },
         "Found an expression having non-compatible operands: "},
        {"set constant of unrelated types", [&] { return ef.make_set_constant({s1_ref, ef.make_instance_reference(elsewhere)}); },
         "Found an expression having non-compatible operands: "},
        {"assign of a base set to a derived set", [&] { return ef.make_assign(subs, robots); },
         "Found an assign having non-compatible operands: "},
        {"assign of a union that widens a derived set",
         [&] { return ef.make_assign(subs, ef.make_union(subs, ef.make_set_constant({o1()}))); },
         "Found an assign having non-compatible operands: "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        Node* n = c.build();
        EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(n); }), "TypeCheckingError: " + c.opening + print(n));
    }
}

// The nots are all well typed, so the checker has to get through the whole chain before the outer
// conjunction refuses x for being a number.
TEST_F(TypeChecker, RefusalOfAVeryDeepStatementShowsItWhole) {
    // The message shows the refused statement whole; at this depth a
    // recursive printer overflows the call stack under the sanitizers.
    const int depth = 60000;
    Node* deep = b;
    std::string open;
    for (int k = 0; k < depth; ++k) {
        // Each turn wraps the previous node, so the last not made is the outermost one. The
        // opening text grows in step with it.
        deep = ef.make_not(deep);
        open += "(not ";
    }
    // With a depth of 2 this would read "((not (not b)) and x)". The first parenthesis belongs to
    // the conjunction and the closing ones after b to the nots. Each level adds six characters, so
    // the real text is longer than 360,000.
    const std::string expected =
        "TypeCheckingError: Found an and having a non-boolean operand: (" + open + "b" + std::string(depth, ')') +
        " and x)";
    EXPECT_TRUE(same_long_text(error_text<TypeCheckingError>([&] { checker(ef.make_and(deep, x)); }), expected));
}

TEST_F(TypeChecker, InAssignNeedsARationalDurationAndAnInterval) {
    // The factory builds in_assign only over the duration anchor, so the
    // refusals are shown through a private checker told other operand types.
    Node* duration = ef.make_duration_anchor();
    Node* n = ef.make_in_assign(duration, ef.make_closed_interval(i(1), i(2)));
    {
        // A checker of its own for each half: the planted type would otherwise still be remembered
        // in the second half, and the environment's checker must not see it at all.
        model::ExpressionTypeChecker private_checker(env);
        // Plants an integer type for the duration before the check. The checker uses a remembered
        // type instead of running the rule that gives float, so the in_assign sees an integer
        // duration and refuses it even though the interval is correct.
        private_checker.do_memoize_value(duration, mf.make_integer_type());
        EXPECT_EQ(error_text<TypeCheckingError>([&] { private_checker(n); }),
                  "TypeCheckingError: Found an :in assign having non-compatible operands: " + print(n));
    }
    {
        model::ExpressionTypeChecker private_checker(env);
        // Now the duration keeps its own type and the second child, in truth an interval, is
        // declared rational. This shows that the rule looks at both operands.
        private_checker.do_memoize_value(n->child(1), mf.make_rational_type());
        EXPECT_EQ(error_text<TypeCheckingError>([&] { private_checker(n); }),
                  "TypeCheckingError: Found an :in assign having non-compatible operands: " + print(n));
    }
}

// Covers the three steps of checking a reference: the number of arguments, the position of the
// first one that does not fit, and derivation between user types. Fluents and constants are
// expected to behave alike apart from the word in the message.
TEST_F(TypeChecker, FluentAndConstantArgumentsAreCheckedInOrder) {
    auto place = mf.make_user_type("place");
    auto home = mf.make_instance("home", place);
    auto pr = param("r", robot);
    auto pp = param("p", place);
    auto located = mf.make_fluent("located", boolean, {}, {pr, pp});
    auto cpr = param("r", robot);
    auto cpp = param("p", place);
    auto dist = mf.make_constant("dist", integer_type, {}, {cpr, cpp}, {});
    Node* o_home = ef.make_instance_reference(home);

    // Arguments that fit give the reference the declared type of the fluent, here the very object
    // held in boolean.
    EXPECT_EQ(type_of(ef.make_fluent_reference(located, {o1(), o_home})), boolean);
    EXPECT_EQ(type_of(ef.make_constant_reference(dist, {o1(), o_home})), integer_type);

    // The first two arguments fit their parameters, so the surplus third one is the sole cause.
    // The message counts what is given against what is declared.
    EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(ef.make_fluent_reference(located, {o1(), o_home, o1()})); }),
              "TypeCheckingError: Found a fluent reference having wrong number of parameters: located(r1, home, r1) "
              "gives 3 where located takes 2");
    EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(ef.make_constant_reference(dist, {o1()})); }),
              "TypeCheckingError: Found a constant reference having wrong number of parameters: dist(r1) gives 1 "
              "where dist takes 2");

    // Positions in the message are counted from 1: r1 is right for the first parameter and wrong
    // for the second, so parameter 2 is reported.
    Node* wrong_second = ef.make_fluent_reference(located, {o1(), o1()});
    EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(wrong_second); }),
              "TypeCheckingError: Found a fluent reference having non-compatible children: " + print(wrong_second) +
                  " type of parameter 2 is robot while it should be place");
    // The first failing argument is named.
    Node* both_wrong = ef.make_constant_reference(dist, {o_home, o1()});
    EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(both_wrong); }),
              "TypeCheckingError: Found a constant reference having non-compatible children: " + print(both_wrong) +
                  " type of parameter 1 is place while it should be robot");
    // An instance of a type derived from the parameter's type, at any depth,
    // is accepted; an instance of the base type is not a value of the derived.
    auto subsub = mf.make_user_type("subsubrobot");
    // Puts subsubrobot two steps below robot. Passing ss1 for a robot parameter therefore fails if
    // the check looks at direct base types alone.
    subsub->add_base_type(sub);
    auto ss1 = mf.make_instance("ss1", subsub);
    EXPECT_EQ(type_of(ef.make_fluent_reference(at, {ef.make_instance_reference(s1)})), boolean);
    EXPECT_EQ(type_of(ef.make_constant_reference(dist, {ef.make_instance_reference(ss1), o_home})), integer_type);
    auto on_sub = mf.make_fluent("on_sub", boolean, {}, {param("s", sub)});
    // The reverse direction: r1 is a robot, but the parameter asks for the narrower subrobot.
    Node* base_for_derived = ef.make_fluent_reference(on_sub, {o1()});
    EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(base_for_derived); }),
              "TypeCheckingError: Found a fluent reference having non-compatible children: " + print(base_for_derived) +
                  " type of parameter 1 is robot while it should be subrobot");
}

// Three ranges are tried against the parameter's 0 to 3. The number 2 lies wholly inside and
// passes silently; k with 2 to 8 shares 2 and 3 with it and passes with a warning; the number 5
// shares nothing and is an error.
TEST_F(TypeChecker, NumericArgumentsOnlyOverlappingTheParameterTypeAreAcceptedWithAWarning) {
    auto slot = param("i", mf.make_integer_type(integer(0), integer(3)));
    auto cell = mf.make_fluent("cell", boolean, {}, {slot});
    EXPECT_EQ(type_of(ef.make_fluent_reference(cell, {i(2)})), boolean);
    // Confirms that the list is still empty, so the single entry found afterwards must come from
    // the reference with k.
    EXPECT_EQ(env.warnings.size(), 0u);
    EXPECT_EQ(type_of(ef.make_fluent_reference(cell, {ivar("k", 2, 8)})), boolean);
    // Stops the test when the count is wrong, since at(0) on an empty list would throw.
    ASSERT_EQ(env.warnings.size(), 1u);
    // Typed on its own, the reference is what the warning names.
    EXPECT_EQ(env.warnings.at(0), "Assignment operands bounds not compatible: integer [0, 3] and integer [2, 8] in cell(k)");
    // Beyond the parameter's upper bound of 3, so there is no overlap left to warn about.
    Node* outside = ef.make_fluent_reference(cell, {i(5)});
    EXPECT_EQ(error_text<TypeCheckingError>([&] { checker(outside); }),
              "TypeCheckingError: Found a fluent reference having non-compatible children: " + print(outside) +
                  " type of parameter 1 is integer [5, 5] while it should be integer [0, 3]");
}

// A symbol left unresolved is reported as an InternalError and not as a typing error. The star has
// a message of its own; other names get the general one with the node's text.
TEST_F(TypeChecker, UnresolvedSymbolsAreInternalErrors) {
    Node* star = ef.make_unresolved_symbol("*", {});
    EXPECT_EQ(error_text<InternalError>([&] { checker(star); }),
              "InternalError: Symbol '*' used in a not allowed position");
    Node* named = ef.make_unresolved_symbol("foo", {i(1)});
    EXPECT_EQ(error_text<InternalError>([&] { checker(named); }),
              "InternalError: Not implemented 'unresolved_symbol': " + print(named));
    // The symbol is now a child. The message still shows the symbol and not the conjunction around
    // it, so the error of a child has to pass through unchanged.
    Node* inside = ef.make_and(b, named);
    EXPECT_EQ(error_text<InternalError>([&] { checker(inside); }),
              "InternalError: Not implemented 'unresolved_symbol': " + print(named));
}

// Children are typed and remembered before the rule of their parent runs. A refusal must leave the
// parent without an entry, or a later request would be answered from memory instead of failing.
TEST_F(TypeChecker, FailedNodeIsNotMemoizedButItsChildrenAre) {
    Node* bad = ef.make_and(b, effect);
    EXPECT_THROW(checker(bad), TypeCheckingError);
    EXPECT_TRUE(checker.is_memoized(b));
    EXPECT_TRUE(checker.is_memoized(effect));
    EXPECT_FALSE(checker.is_memoized(bad));
    // Asking again runs the rule again and fails again.
    EXPECT_THROW(checker(bad), TypeCheckingError);
    // Two failures of the parent leave the child's remembered type as it was.
    EXPECT_TRUE(checker.memoized_value(effect)->is_void());
}

// Asks for the type of the sum alone and then finds x remembered as well, because typing a node
// stores its children on the way.
TEST_F(TypeChecker, EnvironmentCheckerRemembersEveryTypedNode) {
    Node* sum = ef.make_plus(x, i(1));
    auto first = type_of(sum);
    EXPECT_TRUE(checker.is_memoized(x));
    EXPECT_EQ(type_of(sum), first);
    // Drops the remembered types but not the type objects, so the next request has to work out the
    // sum again and arrives at the same pointer.
    checker.clear_memoization();
    EXPECT_FALSE(checker.is_memoized(sum));
    EXPECT_EQ(type_of(sum), first);  // the model factory keeps one object per type
}

}  // namespace
}  // namespace ruvel::testing
