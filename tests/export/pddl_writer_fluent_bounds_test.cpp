// PDDL functions have no bounds: the bounds of a float fluent's type are
// written as conditions, at each effect's time, on the value it assigns, so
// that the written problem has the plans of the input and no others.
#include <gtest/gtest.h>

#include <string>

#include "export/pddl_writer_support.h"
#include "model/environment.h"

namespace ruvel {
namespace {

TEST(PddlWriterFluentBounds, EffectsKeepTheirFluentWithinItsType) {
    using Case = testing::WrittenCase;
    const std::string fill =
        "fluent boolean full := false;\n"
        "action fill() { duration := 1; [end] x := x + 2.0; };\n"
        "action done() { duration := 1; [start] x >= 5.5; [end] full := true; };\n"
        "goal [end] full;\n";
    const Case cases[] = {
        // Every plan takes x to 6, outside its type.
        {"an upper bound every plan passes", "fluent float[0, 5] x := 4.0;\n" + fill,
         {"(at end (<= (+ (x) 2) 5))", "(at end (>= (+ (x) 2) 0))"}, testing::WrittenAnswer::NoPlan},
        {"within the bounds", "fluent float[0, 7] x := 4.0;\n" + fill, {"(at end (<= (+ (x) 2) 7))"},
         testing::WrittenAnswer::PlanOfTheInput},
        {"a lower bound",
         "fluent float[0, 100] x := 1.0;\nfluent boolean g := false;\n"
         "action spend() { duration := 1; [start] x := x - 2.0; [end] g := true; };\ngoal [end] g;\n",
         {"(at start (>= (- (x) 2) 0))"}, testing::WrittenAnswer::NoPlan},
        // A number outside the bounds (a constant's value, which the reader
        // cannot check) never holds: the action never runs.
        {"a number outside the bounds",
         "constant float k := 6.0;\nfluent float[0, 5] x := 1.0;\nfluent boolean g := false;\n"
         "action put() { duration := 1; [end] x := k; [end] g := true; };\ngoal [end] g;\n",
         {}, testing::WrittenAnswer::NoPlan},
        {"a number within the bounds, written without a condition",
         "fluent float[0, 5] x := 1.0;\nfluent boolean g := false;\n"
         "action put() { duration := 1; [end] x := 3.0; [end] g := true; };\ngoal [end] g;\n",
         {":condition (and )"}, testing::WrittenAnswer::PlanOfTheInput},
    };
    for (const Case& c : cases) testing::expect_written_with_the_same_answer(c.name, c.problem, c.written, c.answer);
}

// A number outside the bounds (a constant's value, which the reader cannot
// check): the action never runs, and is left out with a warning that names
// it, the effect and the value.
TEST(PddlWriterFluentBounds, AnActionAssigningANumberOutsideTheTypeIsLeftOut) {
    Environment env;
    auto problem = testing::parse_anml(env,
                                       "constant float k := 6.0;\nfluent float[0, 5] x := 1.0;\n"
                                       "fluent boolean g := false;\nfluent boolean h := false;\n"
                                       "action put() { duration := 1; [end] x := k; [end] g := true; };\n"
                                       "action other() { duration := 1; [end] h := true; };\n"
                                       "goal [end] h;\n");
    const testing::PddlTexts written = testing::written_pddl(problem);
    EXPECT_EQ(written.domain.find("(:durative-action put"), std::string::npos) << written.domain;
    EXPECT_NE(written.domain.find("(:durative-action other"), std::string::npos) << written.domain;
    ASSERT_FALSE(env.warnings.warnings().empty());
    EXPECT_EQ(env.warnings.warnings().back(),
              "Action put never runs: [end] (x := 6.0) gives x the value 6.0, outside its type float [0, 5]");
}

// An initial value read from other fluents that falls outside its type: no
// plan of the input is valid, and PDDL has nothing to keep the value in.
TEST(PddlWriterFluentBounds, AnInitialValueOutsideItsTypeIsRefused) {
    EXPECT_EQ(testing::pddl_writer_error("fluent float[0, 10] y := 2.0;\nfluent float[0, 5] x := y * 3;\n"
                                         "fluent boolean g := false;\n"
                                         "action a() { duration := 1; [end] g := true; };\ngoal [end] g;\n"),
              "InvalidParameterError: The initial value [start] (x := (y * 3)) cannot be written in PDDL: it gives x "
              "the value 6.0, outside its type float [0, 5], so no plan is valid");
}

}  // namespace
}  // namespace ruvel
