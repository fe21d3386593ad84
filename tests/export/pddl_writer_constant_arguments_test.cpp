// PDDL has no constants with arguments. An action that reads one (as the
// bounder's `_is_active_T(x)` is read) is written ground, each ground action
// reading the constant's value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

const std::string kObjects = "type Obj;\ninstance Obj o1, o2, o3;\nfluent boolean p(Obj x);\n";

TEST(PddlWriterConstantArguments, ActionsReadingThemThroughParametersAreWrittenGround) {
    using Case = testing::WrittenCase;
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

// A statement of the problem's own that reads one is refused, naming it.
TEST(PddlWriterConstantArguments, AProblemStatementReadingOneIsRefusedByName) {
    Environment env;
    auto problem = testing::parse_anml(env, kObjects + "constant boolean active(Obj x);\nactive(o1) := true;\n"
                                                       "active(o2) := false;\nactive(o3) := false;\n"
                                                       "action mark(Obj x) { duration := 1; [end] p(x) := true; };\n"
                                                       "goal [end] p(o2) and active(o1);\n");
    EXPECT_EQ(testing::error_text([&] { testing::written_pddl(problem); }),
              "InternalError: The problem contains an expression operator kindthat is forbidden! (a constant with "
              "arguments in [end] (p(o2) and active(o1)))");
}

}  // namespace
}  // namespace ruvel
