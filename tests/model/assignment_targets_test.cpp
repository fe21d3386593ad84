/*
 * Checks which targets a statement may assign in three places: an action, a problem being read and
 * a built problem. A single table pairs each statement with the refusal expected in each place,
 * and the loop hands the same node to refuse_unassignable_targets once per place and compares the
 * error text. The helpers wrap numbers, timings and references so that a case reads close to the
 * statement it stands for. An empty expectation means only that this check lets the statement
 * pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/assignment_targets.h"
#include "model_fixture.h"

namespace ruvel::testing {
namespace {

using model::StatementPlace;

class AssignmentTargets : public ModelFixture {
protected:
    // Runs before any SetUp, so it may use only what the base fixture has ready when its own
    // constructor ends.
    AssignmentTargets() {
        level = mf.make_fluent("level", integer_type, {}, {});
        p = param("p", robot);
    }

    Node* i(long v) { return ef.make_integer_constant(integer(v)); }
    Node* o1() { return ef.make_instance_reference(r1); }
    // Puts the body under an `[end]` timing, so the cases using it also show that the target is
    // looked for below the timing.
    Node* at_end(Node* body) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_end_anchor()), body); }
    Node* speed_of_r1() { return ef.make_constant_reference(speed, {o1()}); }

    // The refusal's text, "" when the statement may stand at `place`.
    std::string refusal(Node* statement, StatementPlace place) {
        // The verdict is read from the exception: a TypeCheckingError gives its text.
        return error_text<TypeCheckingError>([&] { model::refuse_unassignable_targets(ef, statement, place); });
    }

    std::shared_ptr<model::FluentImpl> level;
    std::shared_ptr<model::ParameterImpl> p;
};

// What each place lets a statement assign, and the text that names the
// whole statement where it may not.
TEST_F(AssignmentTargets, EachPlaceAssignsWhatHoldsAValueThere) {
    // These texts are openings only, hence the closing colon and space: the loop appends the
    // printed statement to them.
    const std::string only_fluent = "TypeCheckingError: Only a fluent can be assigned a value: ";
    const std::string duration_outside = "TypeCheckingError: Only an action's duration can be assigned a value: ";
    // A constant is refused in all three places, but each place words it differently, so a
    // mixed-up place shows as a wrong text.
    const std::string constant_in_action =
        "TypeCheckingError: It is allowed to assign a value to a constant only in the top level scope: ";
    const std::string constant_read =
        "TypeCheckingError: A constant is given its value only by an initialisation at the top level "
        "(c := v, [start] c := v or [0] c := v): ";
    const std::string constant_built = "TypeCheckingError: A constant takes its values when it is made, not from a "
                                       "statement: ";
    Node* level_ref = ef.make_fluent_reference(level, {});
    Node* duration = ef.make_duration_anchor();
    struct Case {
        std::string label;
        Node* statement;
        // The opening of the refusal in an action, a read problem and a
        // built problem; "" where the statement stands.
        std::string action, read, built;
    };
    // The duration may be set with := in an action alone, and increasing it is refused everywhere
    // with the text for non-fluents. The member cases show that the target is judged by what the
    // scoping leads to: level passes, speed does not.
    const std::vector<Case> cases = {
        {"timed fluent", at_end(ef.make_assign(level_ref, i(1))), "", "", ""},
        {"increase of a fluent", at_end(ef.make_increase(level_ref, i(1))), "", "", ""},
        {"member fluent", at_end(ef.make_assign(ef.make_scoping(o1(), level_ref), i(1))), "", "", ""},
        {"duration", ef.make_assign(duration, i(3)), "", duration_outside, duration_outside},
        {"increase of the duration", ef.make_increase(duration, i(3)), only_fluent, only_fluent, only_fluent},
        {"constant", at_end(ef.make_assign(speed_of_r1(), i(2))), constant_in_action, constant_read,
         constant_built},
        {"member constant", ef.make_assign(ef.make_scoping(o1(), speed_of_r1()), i(2)), constant_in_action,
         constant_read, constant_built},
        {"decrease of a constant", at_end(ef.make_decrease(speed_of_r1(), i(1))), constant_in_action,
         constant_read, constant_built},
        {"instance", at_end(ef.make_assign(o1(), ef.make_instance_reference(r2))), only_fluent, only_fluent,
         only_fluent},
        {"parameter", ef.make_assign(ef.make_parameter_reference(p), o1()), only_fluent, only_fluent, only_fluent},
        {"number", ef.make_assign(i(1), i(2)), only_fluent, only_fluent, only_fluent},
        {"instance inside a quantifier",
         ef.make_forall({p}, {at_end(ef.make_assign(ef.make_parameter_reference(p), o1()))}), only_fluent,
         only_fluent, only_fluent},
        // A name not bound yet is the resolver's to report, an assignment
        // off the timings and quantifiers the type checker's.
        {"unresolved name", at_end(ef.make_assign(ef.make_unresolved_symbol("f", {}), i(1))), "", "", ""},
        {"assignment inside a condition", ef.make_not(ef.make_assign(o1(), o1())), "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The outermost node is printed, so for the quantified case the expected text holds the
        // whole forall, although the target at fault is in the assignment inside it.
        const std::string shown = text(print_expression(c.statement));
        // An empty opening has to stay empty, since adding the statement would demand an error
        // where none is thrown. For `duration := 3` this gives "" in an action and the opening
        // plus the statement in the other two places.
        auto expected = [&](const std::string& opening) { return opening.empty() ? "" : opening + shown; };
        EXPECT_EQ(refusal(c.statement, StatementPlace::Action), expected(c.action));
        EXPECT_EQ(refusal(c.statement, StatementPlace::ReadProblem), expected(c.read));
        EXPECT_EQ(refusal(c.statement, StatementPlace::BuiltProblem), expected(c.built));
    }
}

}  // namespace
}  // namespace ruvel::testing
