// The PDDL writer cuts an action at its intermediate times into parts of its
// own naming (a_e, go_0_e) and rewrites its statements to the parts' times;
// a refusal of such an action names the input's action and statement as an
// action without intermediate times is named.
#include <gtest/gtest.h>

#include <string>

#include "export/pddl_writer_support.h"

namespace ruvel {
namespace {

TEST(PddlWriterCutActions, ARefusalNamesTheInputsActionAndStatement) {
    struct Case {
        const char* name;
        const char* anml;
        const char* error;
    };
    const Case cases[] = {
        {"a quotient of integers at an intermediate time",
         "fluent integer n := 4; fluent boolean p := false;\n"
         "action a() { duration := 3; [start + 1] n / 3 > 1; [end] p := true; };\ngoal [end] p;\n",
         "InvalidParameterError: The action a cannot be written in PDDL: its statement [(start + 1)] ((n / 3) > 1) "
         "holds the quotient of integers (n / 3), which every planner truncates toward zero and PDDL divides "
         "exactly"},
        {"a range of durations beside an intermediate effect",
         "fluent boolean p := false; fluent boolean q := true;\n"
         "action a() { duration >= 2; duration <= 3; [start + 1] q := false; [end] p := true; };\ngoal [end] p;\n",
         "InternalError: Found a forbidden expression' (duration >= 2)' in the action a: its duration constraints "
         "allow more than one duration, and the writer gives a durative action one constant duration, "
         "(= ?duration c)"},
        {"a constant whose argument is read from the state",
         "fluent boolean flag := true; constant float c(boolean b); c(true) := 5; c(false) := 6;\n"
         "fluent float spent := 0;\n"
         "action pay() { duration := 3; [start + 1] spent := spent + c(flag); };\ngoal [end] spent > 1;\n",
         "InternalError: The problem contains an expression operator kind that is forbidden! (a constant with "
         "arguments, c(flag), in the statement [(start + 1)] (spent := (spent + c(flag))) of the action pay: its "
         "argument flag is read from the state, so no ground action knows the constant's value)"},
        {"a contains condition over an intermediate window, of an action with a value parameter",
         "fluent boolean p := false; fluent boolean q := true;\n"
         "action go(integer[0, 1] k) { duration := 3; [start + 1, end - 1] contains q; [end] p := true; };\n"
         "goal [end] p;\n",
         "InternalError: The problem contains an expression operator kind that is forbidden! (a contains condition "
         "in the statement [(start + 1), (end - 1)] contains q of the action go(0))"},
        // A step that divides by zero on its constants can take no step: the
        // writer leaves it out, as every planner does, and refuses nothing.
        {"a quotient by a constant 0 at an intermediate time",
         "constant integer k := 0; fluent float n := 4; fluent boolean p := false;\n"
         "action a() { duration := 3; [start + 1] n > 6 / k; [end] p := true; };\ngoal [end] p;\n",
         "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::pddl_writer_error(c.anml), c.error);
    }
}

}  // namespace
}  // namespace ruvel
