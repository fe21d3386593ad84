// PDDL has no constants. One without arguments is written as its value
// wherever it is read. An action that reads one with arguments (as the
// bounder's `_is_active_T(x)` is read) is written ground, each ground action
// reading the constant's value; one whose argument is read from the state,
// and the problem's own statements, are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

// Gives small ANML problems to the PDDL writer and checks either what it writes or the exact
// message it refuses them with. The tests are tables of cases, each run by a loop at its end: the
// first two tables compare written text and the planners' answer, the last compares error text.
// Problems are built by joining strings, so the declarations here have to come before the
// constants, actions and goals that name Obj, its three objects and p.
const std::string kObjects = "type Obj;\ninstance Obj o1, o2, o3;\nfluent boolean p(Obj x);\n";

// The sought text `mark_` ends in an underscore, so an action written under the plain name mark
// would not match it. The answer is checked as well, because grounding must neither lose a plan
// nor add one.
TEST(PddlWriterConstantArguments, ActionsReadingThemThroughParametersAreWrittenGround) {
    using Case = testing::WrittenCase;
    // In the second case active(o3) is false and only mark sets p, so p(o3) is out of reach and no
    // text is sought. In the numeric case cost(o2) is 2: 2 < 3 holds and the ground action lasts
    // 2, while o3 fails on 3 < 3. The last case reads active(o1) whatever x is, so p(o2) can be
    // reached although active(o2) is false, and the action is still written ground.
    const Case cases[] = {
        {"a Boolean constant that keeps an object out",
         kObjects + "constant boolean active(Obj x);\nactive(o1) := true;\nactive(o2) := true;\nactive(o3) := false;\n"
                    "action mark(Obj x) { duration := 1; [start] active(x); [end] p(x) := true; };\n"
                    "goal [end] p(o1) and p(o2);\n",
         {"(:durative-action mark_"}, testing::WrittenAnswer::Plan},
        {"the goal needs the object kept out",
         kObjects + "constant boolean active(Obj x);\nactive(o1) := true;\nactive(o2) := true;\nactive(o3) := false;\n"
                    "action mark(Obj x) { duration := 1; [start] active(x); [end] p(x) := true; };\n"
                    "goal [end] p(o3);\n",
         {}, testing::WrittenAnswer::NoPlan},
        {"a numeric constant in a duration and a condition",
         kObjects + "constant integer cost(Obj x);\ncost(o1) := 1;\ncost(o2) := 2;\ncost(o3) := 3;\n"
                    "action mark(Obj x) { duration := cost(x); [start] cost(x) < 3; [end] p(x) := true; };\n"
                    "goal [end] p(o2);\n",
         {"(= ?duration 2)"}, testing::WrittenAnswer::Plan},
        {"a constant read with an object",
         kObjects + "constant boolean active(Obj x);\nactive(o1) := true;\nactive(o2) := false;\nactive(o3) := false;\n"
                    "action mark(Obj x) { duration := 1; [start] active(o1); [end] p(x) := true; };\n"
                    "goal [end] p(o2);\n",
         {"(:durative-action mark_"}, testing::WrittenAnswer::Plan},
    };
    for (const Case& c : cases) testing::expect_written_with_the_same_answer(c.name, c.problem, c.written, c.answer);
}

// A constant without arguments in every position a statement reads it: its
// value in its place, the planners' answer kept.
TEST(PddlWriterConstantArguments, ConstantsWithoutArgumentsAreWrittenAsTheirValues) {
    using Case = testing::WrittenCase;
    // With n at 8 and k at 2, n > k holds and n < k fails, so the two condition cases must end in
    // opposite answers.
    const std::string numbers = "constant float k := 2.0;\nfluent float n := 8.0;\nfluent boolean g := false;\n";
    // The value is put in place without working out the arithmetic around it: 10 * k becomes (* 10
    // 2), not 20. That goal needs two runs of the action, as n goes from 8 to 16 and then to 32.
    // The case cut at start + 1 expects Plan where the other solvable ones expect PlanOfTheInput,
    // since its written actions are parts with names of their own.
    const Case cases[] = {
        {"an effect of an action cut at an inner time",
         numbers + "action a() { duration := 2; [start + 1] n := n / k; [end] g := true; };\ngoal [end] g;\n",
         {"(/ (n) 2)"}, testing::WrittenAnswer::Plan},
        {"an effect at the start",
         numbers + "action a() { duration := 2; [start] n := n + k; [end] g := true; };\ngoal [end] g;\n",
         {"(at start (assign (n) (+ (n) 2)))"}, testing::WrittenAnswer::PlanOfTheInput},
        {"a condition",
         numbers + "action a() { duration := 2; [start] n > k; [end] g := true; };\ngoal [end] g;\n",
         {"(at start (> (n) 2))"}, testing::WrittenAnswer::PlanOfTheInput},
        {"a condition the value makes false",
         numbers + "action a() { duration := 2; [start] n < k; [end] g := true; };\ngoal [end] g;\n", {},
         testing::WrittenAnswer::NoPlan},
        {"a goal", numbers + "action a() { duration := 2; [end] n := n * k; };\ngoal [end] n > 10 * k;\n",
         {"(> (n) (* 10 2))"}, testing::WrittenAnswer::PlanOfTheInput},
        {"an initial value", "constant float k := 2.0;\nfluent float n := k;\nfluent boolean g := false;\n"
                             "action a() { duration := 2; [start] n > 1; [end] g := true; };\ngoal [end] g;\n",
         {"(= (n) 2)"}, testing::WrittenAnswer::PlanOfTheInput},
        {"a Boolean constant",
         "constant boolean open := false;\nfluent boolean g := false;\n"
         "action a() { duration := 2; [start] open; [end] g := true; };\ngoal [end] g;\n",
         {}, testing::WrittenAnswer::NoPlan},
    };
    for (const Case& c : cases) testing::expect_written_with_the_same_answer(c.name, c.problem, c.written, c.answer);
}

// What grounding cannot give a value is refused, naming the statement, its
// action as the input names it, and why.
TEST(PddlWriterConstantArguments, OnesGroundingCannotFoldAreRefusedWithTheCause) {
    // Shared start of the three messages. It stops inside an open parenthesis, so each case adds
    // the constant, the statement and the cause, and closes it.
    const std::string forbidden =
        "InternalError: The problem contains an expression operator kind that is forbidden! (a constant with "
        "arguments, ";
    // Each of the three objects gets a value, so a missing value cannot be what the refusal is
    // about.
    const std::string active = "constant boolean active(Obj x);\nactive(o1) := true;\nactive(o2) := false;\n"
                               "active(o3) := false;\n";
    // c has a value for both Booleans, but flag is a fluent: c(flag) is 5 or 6 depending on the
    // state when the effect happens.
    const std::string costs = "constant float c(boolean b);\nc(true) := 5;\nc(false) := 6;\n"
                              "fluent boolean flag := true;\nfluent float spent := 0;\n";
    // The strings are owned here because they are joined at run time; a const char* into such a
    // temporary would dangle.
    struct Case {
        const char* name;
        std::string problem;
        std::string error;
    };
    // In the first case the argument is a plain object, yet the goal is refused, as it belongs to
    // no action that could be ground. In the last, x has already been replaced when the refusal is
    // made, so the message says pay(o1) and p(o1), with the first object declared.
    const Case cases[] = {
        {"a statement of the problem",
         kObjects + active + "action mark(Obj x) { duration := 1; [end] p(x) := true; };\n"
                             "goal [end] p(o2) and active(o1);\n",
         forbidden + "active(o1), in the statement [end] (p(o2) and active(o1)) of the problem: PDDL has no "
                     "constants with arguments, and only an action that reads one is written ground)"},
        {"an argument read from the state",
         costs + "action pay() { duration := 1; [end] spent := spent + c(flag); };\ngoal [end] spent > 0;\n",
         forbidden + "c(flag), in the statement [end] (spent := (spent + c(flag))) of the action pay: its argument "
                     "flag is read from the state, so no ground action knows the constant's value)"},
        {"beside a parameter, named with its value",
         kObjects + "constant float w(Obj x, boolean b);\nw(o1, true) := 1;\nw(o1, false) := 2;\n"
                    "w(o2, true) := 1;\nw(o2, false) := 2;\nw(o3, true) := 1;\nw(o3, false) := 2;\n"
                    "fluent float spent := 0;\n"
                    "action pay(Obj x) { duration := 1; [start] w(x, p(x)) > 1; [end] spent := spent + 1; };\n"
                    "goal [end] spent > 0;\n",
         forbidden + "w(o1, p(o1)), in the statement [start] (w(o1, p(o1)) > 1) of the action pay(o1): its "
                     "argument p(o1) is read from the state, so no ground action knows the constant's value)"},
    };
    // The whole message is compared, so a change of wording in the writer has to be made here too.
    // EXPECT_EQ lets the remaining cases run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(testing::pddl_writer_error(c.problem), c.error) << c.name;
}

}  // namespace
}  // namespace ruvel
