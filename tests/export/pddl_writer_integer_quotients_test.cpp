// A quotient of two integers is an integer to every planner, truncated
// toward zero, and PDDL divides exactly: the writer folds the constant ones
// as the planners do, wherever they stand, and refuses the others and those
// that divide by zero, naming the statement. The written problems read back with the same answers, and
// the plans found for them are plans of the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

// Places quotients of integers in effects, conditions, goals, durations, timings and initial
// values, and checks what the PDDL writer makes of them. The three tests follow its three
// outcomes: a quotient that folds is written as its truncated number, one that reads an integer
// fluent is refused, and one divided by 0 is accepted in an action's step but refused in a
// statement of the problem. The tail below ends many of the problems; it declares g after the
// actions that use it, and a case that declares g itself must not append it, or g would be
// declared twice.
const std::string kTail = "fluent boolean g := false;\ngoal [end] g;\n";
constexpr auto kNoPlan = testing::WrittenAnswer::NoPlan;
// Expected only of the case whose action has a parameter and is written ground; the other solvable
// cases expect kPlanOfTheInput.
constexpr auto kPlan = testing::WrittenAnswer::Plan;
constexpr auto kPlanOfTheInput = testing::WrittenAnswer::PlanOfTheInput;

// Most numbers are chosen so that exact division would change the answer as well as the text. For
// 7 / 2 the goal asks f == 3, which 3.5 would miss, and a start condition on f at 3.2 holds
// against 3 but not against 3.5.
TEST(PddlWriterIntegerQuotients, AreFoldedAsThePlannersFoldThem) {
    using Case = testing::WrittenCase;
    // Folding goes from the inside out and truncates at each integer step: 2 * (5 / 2) is 4, 24 /
    // 4 / 5 is 6 / 5 and so 1, and 1 / 3 + 1 is 0 + 1. -7 / 2 gives -3, where rounding down would
    // give -4. A float operand ends the truncation: (7 / 2) / 2.0 is 3 / 2.0, or 1.5. A comparison
    // that folds to true drops out of the goal, and one that folds to false turns the goal into
    // goal_never_holds. With k in [2, 3] both ground actions assign 1.
    const Case cases[] = {
        {"an effect", "fluent float f := 0;\naction a() { duration := 1; [end] f := 7 / 2; };\ngoal [end] f == 3;\n",
         {"(at end (assign (f) 3))"}, kPlanOfTheInput},
        {"a negative quotient truncates toward zero",
         "fluent float f := 0;\naction a() { duration := 1; [end] f := -7 / 2; };\ngoal [end] f == -3;\n",
         {"(at end (assign (f) -3))"}, kPlanOfTheInput},
        {"a condition",
         "fluent float f := 3.2;\naction a() { duration := 1; [start] f > 7 / 2; [end] g := true; };\n" + kTail,
         {"(at start (> (f) 3))"}, kPlanOfTheInput},
        {"a goal that the quotient makes true",
         "action a() { duration := 1; [end] g := true; };\nfluent boolean g := false;\ngoal [end] g and 3 / 2 == 1;\n",
         {"            (g))"}, kPlanOfTheInput},
        {"a goal that the quotient makes false",
         "action a() { duration := 1; [end] g := true; };\nfluent boolean g := false;\n"
         "goal [end] g and 3 / 2 == 1.5;\n",
         {"(goal_never_holds)"}, kNoPlan},
        {"a product of a quotient",
         "fluent float f := 0;\naction a() { duration := 1; [end] f := 2 * (5 / 2); };\ngoal [end] f == 4;\n",
         {"(assign (f) 4)"}, kPlanOfTheInput},
        {"a sum with a quotient",
         "fluent float f := 1;\naction a() { duration := 1; [start] f >= 1 / 3 + 1; [end] g := true; };\n" + kTail,
         {"(at start (>= (f) 1))"}, kPlanOfTheInput},
        {"a quotient of a quotient",
         "fluent float f := 0;\naction a() { duration := 1; [end] f := 24 / 4 / 5; };\ngoal [end] f == 1;\n",
         {"(assign (f) 1)"}, kPlanOfTheInput},
        {"a float operand divides exactly",
         "fluent float f := 0;\naction a() { duration := 1; [end] f := (7 / 2) / 2.0; };\ngoal [end] f == 1.5;\n",
         {"(assign (f) 1.5)"}, kPlanOfTheInput},
        {"a quotient that reads a float fluent is written",
         "fluent float f := 7;\naction a() { duration := 1; [start] f / 2 > 3; [end] g := true; };\n" + kTail,
         {"(at start (> (/ (f) 2) 3))"}, kPlanOfTheInput},
        {"a constant's value", "constant integer k := 7;\nfluent float f := 0;\n"
                               "action a() { duration := 1; [end] f := k / 2; };\ngoal [end] f == 3;\n",
         {"(assign (f) 3)"}, kPlanOfTheInput},
        {"an integer parameter, written ground",
         "fluent float f := 0;\naction a(integer[2, 3] k) { duration := 1; [end] f := k / 2; };\n"
         "action b() { duration := 1; [start] f == 1; [end] g := true; };\n" + kTail,
         {"(assign (f) 1)"}, kPlan},
        {"a duration", "action a() { duration := 7 / 2; [end] g := true; };\n" + kTail, {"(= ?duration 3)"},
         kPlanOfTheInput},
        {"a problem's initial value", "fluent float f := 7 / 2;\n"
                                      "action a() { duration := 1; [start] f == 3; [end] g := true; };\n" + kTail,
         {"(= (f) 3)"}, kPlanOfTheInput},
    };
    for (const Case& c : cases) {
        // The written text is returned so that it can also be searched for what must be absent,
        // which the list of sought texts cannot express.
        const std::string texts = testing::expect_written_with_the_same_answer(c.name, c.problem, c.written, c.answer);
        // No quotient of integers is left to a PDDL reader's exact division.
        EXPECT_EQ(texts.find("(/ 7 2)"), std::string::npos) << texts;
        // This form could come from the two goals with 3 / 2, from the ground action with k at 3,
        // or from folding only the inner part of (7 / 2) / 2.0.
        EXPECT_EQ(texts.find("(/ 3 2)"), std::string::npos) << texts;
    }
}

TEST(PddlWriterIntegerQuotients, ThatDoNotFoldAreRefusedNamingTheStatement) {
    // n is a fluent, so its quotients have no value when the problem is written. No action in
    // these cases changes n from 5, and they are refused all the same.
    const std::string counter = "fluent integer[0, 10] n := 5;\nfluent float f := 0;\n";
    struct Case {
        std::string problem;
        const char* error;
    };
    // The rule goes by the operands' types, not by whether truncation would matter: n / 1 is the
    // same number under either division and is still refused. That case is reported for a(1), the
    // first value of k.
    const Case cases[] = {
        {counter + "action a() { duration := 1; [start] n / 2 > 1; [end] g := true; };\n" + kTail,
         "InvalidParameterError: The action a cannot be written in PDDL: its statement [start] ((n / 2) > 1) holds "
         "the quotient of integers (n / 2), which every planner truncates toward zero and PDDL divides exactly"},
        {counter + "action a() { duration := 1; [end] f := (n + 1) / 2; [end] g := true; };\n" + kTail,
         "InvalidParameterError: The action a cannot be written in PDDL: its statement [end] (f := ((n + 1) / 2)) "
         "holds the quotient of integers ((n + 1) / 2), which every planner truncates toward zero and PDDL divides "
         "exactly"},
        {counter + "fluent boolean g := false;\naction a() { duration := 1; [end] g := true; };\n"
                   "goal [end] g and 7 / n == 1;\n",
         "InvalidParameterError: The statement [end] (g and ((7 / n) == 1)) cannot be written in PDDL: it holds the "
         "quotient of integers (7 / n), which every planner truncates toward zero and PDDL divides exactly"},
        // Named as the input names it, not as the writer grounds it.
        {counter + "action a(integer[1, 2] k) { duration := 1; [start] n / k > 1; [end] g := true; };\n" + kTail,
         "InvalidParameterError: The action a(1) cannot be written in PDDL: its statement [start] ((n / 1) > 1) "
         "holds the quotient of integers (n / 1), which every planner truncates toward zero and PDDL divides "
         "exactly"},
    };
    // The cases have no names, so the problem itself is printed to identify a failure.
    for (const Case& c : cases) EXPECT_EQ(testing::pddl_writer_error(c.problem), c.error) << c.problem;
}

// A step whose divisor folds to 0, for some values of an action's
// parameters or through a constant, takes no step and is written so (left
// out, or dividing by zero in PDDL as well); a statement of the problem
// whose divisor folds to 0 is refused naming it.
TEST(PddlWriterIntegerQuotients, ByZeroInAStepAreLeftOutAndInTheProblemRefused) {
    // Only o1 leads to a divisor of 0; for o2 the quotient 6 / cap(x) is 6 / 2, so one ground
    // action can still run.
    const std::string objects = "type Obj;\ninstance Obj o1, o2;\nconstant integer cap(Obj x);\ncap(o1) := 0;\n"
                                "cap(o2) := 2;\n";
    const std::string values = "fluent float f := 0;\nconstant integer z := 0;\n";
    // rr.w reaches its 0 in two steps: the constant rr stands for the object r1, whose member w is
    // 0.
    const std::string members = "type L;\ninstance L l1;\ntype R with { constant integer w; };\ninstance R r1;\n"
                                "r1.w := 0;\nconstant R rr := r1;\n";
    // Ending of the messages for a divisor of 0, in place of the one about truncation that the
    // previous test expects.
    const std::string by_zero = ", whose divisor is 0";
    // What pddl_writer_error returns when nothing is refused. Cases that expect it check only that
    // the problem is accepted, not what text is written for the step.
    const std::string written = "no error";
    struct Case {
        const char* name;
        std::string problem;
        std::string error;
    };
    // For 6 / k with k in [0, 2] only k = 0 divides by zero; 1 / (k - 1) has divisors -1, 0 and 1,
    // so the bad value lies between two good ones. 6.0 / k shows that a quotient with a float
    // operand is treated alike. With 6 / z the only action cannot run, so g is out of reach, and
    // the problem is still accepted. A constant without a value follows the same split: accepted
    // in a step, refused in the goal, with a cause of its own.
    const Case cases[] = {
        {"an integer parameter",
         values + "action a(integer[0, 2] k) { duration := 1; [end] f := 6 / k; [end] g := true; };\n" + kTail,
         written},
        {"a constant with arguments",
         objects + values + "action a(Obj x) { duration := 1; [end] f := 6 / cap(x); [end] g := true; };\n" + kTail,
         written},
        {"a divisor 0 for the second value only",
         values + "action a(integer[0, 2] k) { duration := 1; [start] f > 1 / (k - 1); [end] g := true; };\n" +
             kTail,
         written},
        {"a quotient of numbers",
         values + "action a(integer[0, 2] k) { duration := 1; [end] f := 6.0 / k; [end] g := true; };\n" + kTail,
         written},
        {"a constant without arguments",
         values + "action a() { duration := 1; [end] f := 6 / z; [end] g := true; };\n" + kTail, written},
        {"a goal", values + "fluent boolean g := false;\naction a() { duration := 1; [end] g := true; };\n"
                            "goal [end] g and 7 / z == 1;\n",
         "InvalidParameterError: The statement [end] (g and ((7 / z) == 1)) cannot be written in PDDL: it holds the "
         "quotient of integers (7 / z)" + by_zero},
        {"an initial value", values + "fluent float x := 1 / z;\naction a() { duration := 1; [end] g := true; };\n" +
                                 kTail,
         "InvalidParameterError: The statement [start] (x := (1 / z)) cannot be written in PDDL: it holds the "
         "quotient of integers (1 / z)" + by_zero},
        // Named as written, not as the flattener lifted the member.
        {"a timed effect through a constant object's member",
         members + values + "action a() { duration := 1; [end] g := true; };\n[2] f := 6 / rr.w;\n" + kTail,
         "InvalidParameterError: The statement [2] (f := (6 / rr.w)) cannot be written in PDDL: it holds the "
         "quotient of integers (6 / rr.w)" + by_zero},
        {"a timing through a member",
         members + values + "action a() { duration := 2; [start + 6 / r1.w / 3] f := 3; [end] g := true; };\n" +
             "action b() { duration := 1; [end] g := true; };\n" + kTail,
         written},
        // A constant without a value is read as a fluent without one.
        {"a step that reads a constant without a value",
         values + "constant integer unset;\naction a() { duration := 1; [end] f := unset; [end] g := true; };\n" +
             "action b() { duration := 1; [end] g := true; };\n" + kTail,
         written},
        {"a goal that reads a constant without a value",
         values + "constant integer unset;\naction a() { duration := 1; [end] g := true; };\n" +
             "fluent boolean g := false;\ngoal [end] unset > 0;\n",
         "InvalidParameterError: The statement [end] (unset > 0) cannot be written in PDDL: it reads the "
         "constant unset, which has no value"},
    };
    // One comparison serves both outcomes, because an accepted problem also yields a text to
    // compare.
    for (const Case& c : cases) EXPECT_EQ(testing::pddl_writer_error(c.problem), c.error) << c.name;
}

}  // namespace
}  // namespace ruvel
