/*
 * Builds ground actions from lists of timed conditions and effects, and checks the classical,
 * untimed view derived from them. Construction strips the intervals, sorts out conditions and
 * effects, and refuses what this view cannot express, so many tests only look at the error it
 * raises. On a successful build, the conditions can be read as a list, as one conjunction, as
 * flattened atoms or in disjunctive normal form. The atoms an action may make true are computed on
 * the first request and then kept, so the argument of that first request decides the outcome.
 */
#include "heuristics/classical_action.h"

#include "heuristic_fixture.h"

namespace ruvel::testing {
namespace {

using Dnf = ClassicalAction::Dnf;

class ClassicalActionTest : public HeuristicTest {
protected:
    // The action is wrapped in a problem that holds it, because the constructor needs both. The
    // fixed name act reappears in the expected error texts.
    ClassicalAction make(const std::vector<Node*>& expressions,
                         const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& sims = {}) {
        auto a = action("act", expressions, sims);
        return ClassicalAction(problem({a}), a);
    }
    // Returns the message of the error raised by construction, or "no error" when the action is
    // accepted.
    std::string construction_error(const std::vector<Node*>& expressions,
                                   const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& sims = {}) {
        return error_text([&] { make(expressions, sims); });
    }
    // The DNF as sorted texts of its disjuncts, each "x & y" with sorted atoms.
    std::vector<std::string> dnf_texts(const Dnf& dnf) {
        std::vector<std::string> result;
        for (const auto& disjunct : dnf) {
            std::string joined;
            for (const auto& atom : sorted_texts(disjunct)) joined += (joined.empty() ? "" : " & ") + atom;
            result.push_back(joined);
        }
        std::sort(result.begin(), result.end());
        return result;
    }
};

TEST_F(ClassicalActionTest, AnActionWithoutConditionsIsAlwaysApplicable) {
    auto action = make({at_start(set(v("a"), t()))});
    // Without conditions the conjunction is the constant true, but the disjunctive form has no
    // disjunct at all. Code that reads it must take an empty list as always applicable, not as an
    // empty disjunction, which would be false.
    EXPECT_EQ(action.condition(), t());
    EXPECT_TRUE(action.conditions().empty());
    EXPECT_TRUE(action.predicates_conditions().empty());
    EXPECT_TRUE(action.dnf_condition().empty());
    EXPECT_EQ(action.cost(), 1.0);
    EXPECT_EQ(action.effects().size(), 1u);
}

TEST_F(ClassicalActionTest, ConditionsAreFlattenedBreadthFirstWithoutEnteringNegations) {
    Node* nested = both(v("a"), either(v("b"), both(v("c"), no(v("d")))));
    Node* timed = at_start(nested);
    Node* negated = no(both(v("e"), v("f")));
    auto action = make({timed, negated});
    // Conditions keep their scope order (ascending node id) and lose their interval.
    EXPECT_EQ(texts(action.conditions()), (std::vector<std::string>{text(nested), text(negated)}));
    // Each condition is flattened completely before the next one starts. The first opens into a
    // and an or, the or into b and an inner and, and that into c and (not d); the negated
    // conjunction is listed whole.
    EXPECT_EQ(texts(action.predicates_conditions()),
              (std::vector<std::string>{"a", "b", "c", "(not d)", "(not (e and f))"}));
    EXPECT_EQ(action.condition(), ef.make_and(std::vector<Node*>{nested, negated}));
    // The normal form, unlike the list above, does push negations inward. The first condition
    // gives a & b or a & c & (not d), the second (not e) or (not f), and pairing them makes four
    // disjuncts.
    EXPECT_EQ(dnf_texts(action.dnf_condition()),
              (std::vector<std::string>{"(not d) & (not e) & a & c", "(not d) & (not f) & a & c",
                                        "(not e) & a & b", "(not f) & a & b"}));
}

TEST_F(ClassicalActionTest, AnEqualityWrittenObjectFirstIsListedAsInItsDisjunctiveForm) {
    Node* object_first = eq(inst(r1), posv());
    auto action = make({at_start(either(object_first, v("a"))), at_start(no(object_first))});
    // The positive equality is turned round so that the fluent comes first, while the negated one
    // is expected as it was written. The disjunct that holds both the equality and its negation
    // contradicts itself, yet it is still listed.
    EXPECT_EQ(texts(action.predicates_conditions()),
              (std::vector<std::string>{text(eq(posv(), inst(r1))), "a", text(no(object_first))}));
    EXPECT_EQ(dnf_texts(action.dnf_condition()),
              (std::vector<std::string>{text(no(object_first)) + " & " + text(eq(posv(), inst(r1))),
                                        text(no(object_first)) + " & a"}));
}

TEST_F(ClassicalActionTest, ASingleConditionIsTheConditionItself) {
    auto action = make({at_start(v("a")), at_end(set(v("b"), t()))});
    // A lone condition is returned without an and around it. The effect in the same action adds
    // nothing to the conditions.
    EXPECT_EQ(action.condition(), v("a"));
    EXPECT_EQ(dnf_texts(action.dnf_condition()), std::vector<std::string>{"a"});
}

TEST_F(ClassicalActionTest, TheDurationConstraintIsSkippedButATimedDurationIsRefused) {
    Node* duration = ef.make_duration_anchor();
    auto action = make({ef.make_equals(duration, i(5)), at_start(v("a"))});
    // The equality on the duration is dropped silently, so only a remains. The same anchor inside
    // a timed condition is an error that quotes the whole expression.
    EXPECT_EQ(texts(action.conditions()), std::vector<std::string>{"a"});
    Node* timed = at_start(ef.make_ge(duration, i(2)));
    EXPECT_EQ(construction_error({timed}),
              "InternalError: Duration anchor cannot be used in temporal expression: " + text(timed));
}

TEST_F(ClassicalActionTest, OfAStartAndAnEndEffectOnOneFluentTheEndEffectStays) {
    // Node ids decide the visiting order: try both orders of creation.
    Node* end_first = at_end(set(v("a"), f()));
    Node* start_second = at_start(set(v("a"), t()));
    auto one = make({end_first, start_second});
    // Effects are keyed by fluent, so the two assignments must collapse into one entry, and the
    // later moment has to win although its node was made first.
    ASSERT_EQ(one.effects().size(), 1u);
    EXPECT_EQ(one.effects().at(v("a"))->value, f());

    // A second fluent is used so that nodes already built above cannot settle the visiting order
    // here.
    Node* start_first = at_start(set(v("b"), t()));
    Node* end_second = at_end(set(v("b"), f()));
    auto two = make({start_first, end_second});
    EXPECT_EQ(two.effects().at(v("b"))->value, f());
}

TEST_F(ClassicalActionTest, ConflictingEffectsAreRefused) {
    const std::string contradiction =
        "InternalError: Found two contradicting effects of the same action at the same time: in action act";
    // Both effects are built before the table because the expected message quotes the text of the
    // second one.
    Node* earlier = at_start(set(v("a"), t()));
    Node* later = at_time(ef.make_plus(start(), i(1)), set(v("a"), f()));
    struct Case {
        std::string name;
        std::vector<Node*> expressions;
        std::string error;
    };
    // An effect without an interval counts as a start effect. Two effects at the same moment are
    // refused even when they assign the same value, as the second case shows with true and true.
    // Effects at start and at start + 1 do not coincide, so they fail with a different message.
    std::vector<Case> cases = {
        {"two start effects", {at_start(set(v("a"), t())), at_start(set(v("a"), f()))}, contradiction},
        {"untimed and start effects with one value", {set(v("a"), t()), at_start(set(v("a"), t()))}, contradiction},
        {"start and start + 1",
         {earlier, later},
         "InternalError: Actions with complex self-interfering effects are not supported: in action act effect " +
             text(later)},
    };
    for (const auto& c : cases) EXPECT_EQ(construction_error(c.expressions), c.error) << c.name;
}

TEST_F(ClassicalActionTest, ParametersAndMixedSimulatedEffectsAreRefused) {
    // The single parameter r is what makes this action lifted; the action itself is otherwise
    // ordinary.
    auto lifted = mf.make_action("lifted", {}, false, {std::make_shared<model::ParameterImpl>("r", robot)},
                                 {at_start(v("a"))}, {});
    EXPECT_EQ(error_text([&] { ClassicalAction(problem({lifted}), lifted); }),
              "InternalError: The ftp-based planner assumes a grounded model");
    // One shared fluent is enough for refusal: the simulated effect covers b and a, and a is also
    // assigned normally. The next check drops a from the simulated effect and is accepted.
    EXPECT_EQ(construction_error({at_start(set(v("a"), t()))}, {simulated({v("b"), v("a")})}),
              "InternalError: Actions with multiple normal and simulated effects on the same fluent are not "
              "supported in the zavudod algorithm: in action act");
    EXPECT_EQ(construction_error({at_start(set(v("a"), t()))}, {simulated({v("b")})}), "no error");
}

TEST_F(ClassicalActionTest, PredicatesAddedFollowTheFluentTypeAndTheValue) {
    // No instance is made for this type, so in_empty(which) has no ground form and its effect must
    // add no atom.
    auto empty_type = mf.make_user_type("nothing");
    auto in_empty = mf.make_fluent("in_empty", boolean, {}, {std::make_shared<model::ParameterImpl>("x", empty_type)});
    auto which = mf.make_fluent("which", empty_type, {}, {});
    auto pos_of = ef.make_fluent_reference(pos, {});
    struct Case {
        std::string name;
        std::vector<Node*> expressions;
        std::vector<std::shared_ptr<model::SimulatedEffectImpl>> simulated;
        bool numeric;
        std::vector<std::string> atoms;
    };
    // A constant value gives one atom, while a value that is not constant gives one for each value
    // of the fluent's type. So n := n + 1 lists 1 to 6 without evaluating the sum, and a boolean
    // gives both a and (not a). Numeric fluents give atoms only when the flag is set.
    std::vector<Case> cases = {
        {"boolean set true", {at_start(set(v("a"), t()))}, {}, false, {"a"}},
        {"boolean set false", {at_start(set(v("a"), f()))}, {}, false, {"(not a)"}},
        {"boolean set to a fluent", {at_start(set(v("a"), v("b")))}, {}, false, {"(not a)", "a"}},
        {"boolean by a simulated effect", {}, {simulated({v("a")})}, false, {"(not a)", "a"}},
        {"numeric constant, not numeric", {at_start(set(nv(), i(3)))}, {}, false, {}},
        {"numeric constant, numeric", {at_start(set(nv(), i(3)))}, {}, true, {"(n == 3)"}},
        {"numeric non-constant, numeric", {at_start(set(nv(), ef.make_plus(nv(), i(1))))}, {}, true,
         {"(n == 1)", "(n == 2)", "(n == 3)", "(n == 4)", "(n == 5)", "(n == 6)"}},
        {"user type, instance", {at_start(set(pos_of, inst(r2)))}, {}, false, {"(pos == r2)"}},
        {"user type, non-constant", {at_start(set(pos_of, pos_of))}, {}, false, {"(pos == r1)", "(pos == r2)"}},
        {"argument read from a fluent", {at_start(set(at_of(pos_of), t()))}, {}, false, {"at(r1)", "at(r2)"}},
        {"argument type without instances",
         {at_start(set(ef.make_fluent_reference(in_empty, {ef.make_fluent_reference(which, {})}), t()))},
         {},
         false,
         {}},
    };
    for (auto& c : cases) {
        auto action = make(c.expressions, c.simulated);
        EXPECT_EQ(sorted_texts(action.predicates_added(c.numeric)), c.atoms) << c.name;
    }
}

// The values of a user type are the instances of every type derived from it.
TEST_F(ClassicalActionTest, ValuesOfAUserTypeIncludeDerivedInstances) {
    auto scout = mf.make_user_type("scout");
    scout->add_base_type(robot);
    auto s1 = mf.make_instance("s1", scout);
    // The first effect tests the values assigned to a user-typed fluent, the second the values
    // used as an argument; both must include the derived instance.
    auto a = action("act", {at_start(set(posv(), posv())), at_start(set(at_of(posv()), t()))});
    // The problem is assembled by hand because s1 and scout must be among its instances and types.
    auto with_scout = mf.make_problem_instance({a}, {n, pos, at}, {}, {r1, r2, s1}, {robot, scout}, {}, {}, {});
    ClassicalAction act(with_scout, a);
    EXPECT_EQ(sorted_texts(act.predicates_added(false)),
              (std::vector<std::string>{"(pos == r1)", "(pos == r2)", "(pos == s1)", "at(r1)", "at(r2)", "at(s1)"}));
}

TEST_F(ClassicalActionTest, PredicatesAddedAreComputedOnceWhateverTheArgument) {
    auto action = make({at_start(set(nv(), i(3))), at_start(set(v("a"), t()))});
    EXPECT_EQ(sorted_texts(action.predicates_added(true)), (std::vector<std::string>{"(n == 3)", "a"}));
    // The second call passes false but still gets the numeric atom, because the result of the
    // first call is kept. Whoever needs a certain setting must make sure that the first call uses
    // it.
    EXPECT_EQ(sorted_texts(action.predicates_added(false)), (std::vector<std::string>{"(n == 3)", "a"}));
    ClassicalAction copy = action;
    // The copy takes the computed result along: a fresh action asked with false would return only
    // a.
    EXPECT_EQ(copy.predicates_added(false).size(), 2u);
}

TEST_F(ClassicalActionTest, AnEqualityOverAnInfiniteTypeIsRefused) {
    auto counter = mf.make_fluent("counter", mf.make_integer_type(), {}, {});
    Node* c = ef.make_fluent_reference(counter, {});
    // Construction succeeds, since the type matters only once the values of the fluent have to be
    // listed; the error comes from predicates_added().
    auto action = make({at_start(set(c, ef.make_plus(c, i(1))))});
    EXPECT_EQ(error_text([&] { action.predicates_added(true); }),
              "InternalError: integer is not a finite domain type: heuristic value can not be computed!");
    // With the flag off, the numeric effect is skipped before its type is enumerated, so the same
    // effect raises nothing.
    auto quiet = make({at_start(set(c, ef.make_plus(c, i(1))))});
    EXPECT_TRUE(quiet.predicates_added(false).empty());
}

}  // namespace
}  // namespace ruvel::testing
