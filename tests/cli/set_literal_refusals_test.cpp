// A set literal that reads a fluent is refused by every command alike: the
// planners and both writers name the literal, the statement and the action
// as the input writes them, and say that no transformer run first helps.
#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

class SetLiteralRefusals : public FilesTest {};

TEST_F(SetLiteralRefusals, EveryCommandNamesTheStatementAsWritten) {
    struct Case {
        const char* name;
        const char* problem;
        const char* refusal;
    };
    const Case cases[] = {
        {"a member of a user type",
         "type L;\ninstance L l1, l2;\n"
         "type R with {\n  fluent L pos;\n  fluent set(L) held;\n"
         "  action take() { duration := 1; [end] held := held union {pos}; };\n};\n"
         "instance R r1;\n[start] r1.pos := l2;\n[start] r1.held := {};\ngoal [end] l2 in r1.held;\n",
         "ruvel: InternalError: Set compiler is not able to handle this expression: {r1.pos} (in the statement [end] "
         "(r1.held := (r1.held union {r1.pos})) of the action r1.take(); r1.pos is read from the state: a set's "
         "elements are objects or constants, whatever transformer runs first)\n"},
        {"an action with a parameter",
         "type L;\ninstance L l1, l2;\nfluent L pos := l2;\nfluent set(L) held := {};\n"
         "action take(L x) { duration := 1; [start] x != l1; [end] held := held union {pos}; };\n"
         "goal [end] l2 in held;\n",
         "ruvel: InternalError: Set compiler is not able to handle this expression: {pos} (in the statement [end] "
         "(held := (held union {pos})) of the action take(l2); pos is read from the state: a set's elements are "
         "objects or constants, whatever transformer runs first)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = file("p.anml", c.problem);
        for (const std::string command : {"solve", "convert-to --target pddl", "convert-to --target smv"}) {
            Outcome r = run_ruvel(command + " " + input);
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_EQ(r.err, c.refusal) << command;
            EXPECT_EQ(r.out, "") << command;
        }
    }
}

// Run alone, the set compiler names the problem it is given; grounding
// first does not help, and the refusal does not ask for it.
TEST_F(SetLiteralRefusals, TheSetCompilerDoesNotAskForGroundingWhereItDoesNotHelp) {
    const std::string input = file("p.anml",
                                   "type L;\ninstance L l1, l2;\nfluent L pos := l2;\nfluent set(L) held := {};\n"
                                   "action take(L x) { duration := 1; [end] held := held union {pos, x}; };\n"
                                   "goal [end] l2 in held;\n");
    for (const std::string chain : {"-t set-compiler", "-t action-grounder -t set-compiler"}) {
        Outcome r = run_ruvel("transform " + chain + " " + input);
        EXPECT_EQ(r.status, 2) << chain;
        EXPECT_NE(r.err.find("; pos is read from the state: a set's elements are objects or constants, whatever "
                             "transformer runs first)\n"),
                  std::string::npos)
            << chain << ": " << r.err;
        EXPECT_EQ(r.err.find("action-grounder"), std::string::npos) << chain << ": " << r.err;
    }
}

}  // namespace
