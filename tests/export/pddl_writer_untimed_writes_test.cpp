// A write without a time happens at the start, to every planner and the
// validator: the problem's are its initial values, an action's happen at
// its start. The PDDL writer writes them as it writes the same writes at
// the start; the written problems read back with the same answers, and the
// plans found for them are plans of the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
// Named, as another test of the unity build has the same constants.
namespace untimed_writes_test {

const std::string kTail = "fluent boolean g := false;\ngoal [end] g;\n";
constexpr auto kNoPlan = testing::WrittenAnswer::NoPlan;
constexpr auto kPlanOfTheInput = testing::WrittenAnswer::PlanOfTheInput;

TEST(PddlWriterUntimedWrites, AreWrittenAsWritesAtTheStart) {
    using Case = testing::WrittenCase;
    const Case cases[] = {
        {"a fact a condition reads",
         "fluent boolean f;\nf := true;\naction a() { duration := 1; [start] f; [end] g := true; };\n" + kTail,
         {"    (:init\n        (f)\n"}, kPlanOfTheInput},
        {"a fact a negation reads",
         "fluent boolean f;\nf := true;\naction a() { duration := 1; [start] not f; [end] g := true; };\n" + kTail,
         {"    (:init\n        (f)\n"}, kNoPlan},
        {"a false fact", "fluent boolean f;\nf := false;\n"
                         "action a() { duration := 1; [start] not f; [end] g := true; };\n" + kTail,
         {"    (:init\n    )\n"}, kPlanOfTheInput},
        {"a number folded",
         "fluent float x;\nx := 7 / 2 + 1;\naction a() { duration := 1; [start] x == 4; [end] g := true; };\n" + kTail,
         {"(= (x) 4)"}, kPlanOfTheInput},
        {"a number read from another's value",
         "fluent float y := 1;\nfluent float x;\nx := y;\n"
         "action a() { duration := 1; [start] x == 1; [end] g := true; };\n" + kTail,
         {"(= (x) 1)", "(= (y) 1)"}, kPlanOfTheInput},
        {"a quantified value",
         "type L;\ninstance L l1, l2;\nfluent boolean k(L y);\nforall(L y) { k(y) := true; };\n"
         "action a() { duration := 1; [start] k(l1) and k(l2); [end] g := true; };\n" + kTail,
         {"(k l1)", "(k l2)"}, kPlanOfTheInput},
        {"beside the same value at the start",
         "fluent boolean f;\nf := true;\n[start] f := true;\n"
         "action a() { duration := 1; [start] f; [end] g := true; };\n" + kTail,
         {"(f)"}, kPlanOfTheInput},
        {"an action's write", "action a() { duration := 1; g := true; };\n" + kTail, {"(at start (g))"},
         kPlanOfTheInput},
        {"an action's write a later condition reads",
         "fluent boolean h := false;\n"
         "action a() { duration := 2; h := true; [end] h; [end] g := true; };\n" + kTail,
         {"(at start (h))", "(at end (h))"}, kPlanOfTheInput},
    };
    for (const Case& c : cases) testing::expect_written_with_the_same_answer(c.name, c.problem, c.written, c.answer);
}

TEST(PddlWriterUntimedWrites, AreRefusedAsTheSameWritesAtTheStart) {
    struct Case {
        std::string problem;
        const char* error;
    };
    const Case cases[] = {
        {"fluent float y;\nfluent float x;\nx := y;\n",
         "InvalidParameterError: The initial value [start] (x := y) cannot be written in PDDL: PDDL gives an "
         "initial value as a fact or a number"},
        {"fluent boolean f;\nf := true;\n[start] f := false;\n",
         "InvalidParameterError: Found a double-initialization of fluent: f"},
        {"fluent boolean f;\nf := true;\nf := false;\n",
         "InvalidParameterError: Found a double-initialization of fluent: f"},
    };
    for (const Case& c : cases) EXPECT_EQ(testing::pddl_writer_error(c.problem), c.error) << c.problem;
}

}  // namespace untimed_writes_test
}  // namespace ruvel
