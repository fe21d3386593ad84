// convert-to --target pddl on names that are words of PDDL, on parameters of
// built-in types and on comparisons of Boolean fluents: a name no PDDL
// reader reads is refused with status 2 and nothing written; the others are
// written so that `solve --pddl` reads the files back and plans them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Outcome;
using cli_test::run_ruvel;

// Each test builds its input files through the fixture and runs the whole program on them, so the
// checks see what a user sees: the exit status, the two output streams and the files on disk.
class WriterPddlWords : public cli_test::FilesTest {};

// Keywords match whatever their case: "Increase", "Exists", "Duration" and "Whenever" are refused
// just like the lower-case words. The rule covers fluents, actions, instances and user types
// alike.
TEST_F(WriterPddlWords, NamesThatAreWordsAreRefusedWithNothingWritten) {
    // The field `what` is the kind of name as the error message words it, and `name` keeps the
    // spelling of the ANML text, because the message quotes it unchanged.
    struct Case {
        const char* what;
        const char* name;
        std::string anml;
    };
    // The case with the instances number and when holds two refused names, yet the expected
    // message names just number: one fault is reported, not a list.
    const Case cases[] = {
        {"fluent", "when",
         "fluent boolean when := false;\naction a() { duration := 1; [end] when := true; };\ngoal [end] when;\n"},
        {"fluent", "Increase",
         "fluent boolean Increase := false;\naction a() { duration := 1; [end] Increase := true; };\n"
         "goal [end] Increase;\n"},
        {"action", "assign", "fluent boolean p := false;\naction assign() { duration := 1; [end] p := true; };\n"
                             "goal [end] p;\n"},
        {"instance", "number",
         "type T;\ninstance T number, when;\nfluent boolean g(T x) := false;\n"
         "action a(T x) { duration := 1; [end] g(x) := true; };\ngoal [end] { g(number); g(when); };\n"},
        {"user type", "Exists", "type Exists;\ninstance Exists e;\nfluent boolean g(Exists x) := false;\n"
                                "action a(Exists x) { duration := 1; [end] g(x) := true; };\ngoal [end] g(e);\n"},
        // Words other PDDL readers keep.
        {"fluent", "Duration",
         "fluent boolean Duration := false;\naction a() { duration := 1; [end] Duration := true; };\n"
         "goal [end] Duration;\n"},
        {"fluent", "always",
         "fluent boolean always := false;\naction a() { duration := 1; [end] always := true; };\ngoal [end] always;\n"},
        {"action", "within",
         "type T;\ninstance T o;\nfluent boolean p(T x) := false;\n"
         "action within(T x) { duration := 1; [end] p(x) := true; };\ngoal [end] p(o);\n"},
        {"fluent", "Whenever",
         "fluent boolean Whenever := false;\naction a() { duration := 1; [end] Whenever := true; };\n"
         "goal [end] Whenever;\n"},
        {"instance", "always",
         "type T;\ninstance T always;\nfluent boolean p(T x) := false;\n"
         "action go(T x) { duration := 1; [end] p(x) := true; };\ngoal [end] p(always);\n"},
    };
    // Both paths are shared by all cases, so a file left behind by one case would also fail the
    // existence checks of the cases after it.
    const std::string domain = path("d.pddl");
    const std::string problem = path("p.pddl");
    for (const Case& c : cases) {
        const std::string input = file("words.anml", c.anml);
        const std::string err = std::string("ruvel: InvalidParameterError: The ") + c.what + " name '" + c.name +
                                "' cannot be written in PDDL: a name is a letter or '_' followed by letters, digits "
                                "and '_', and not a word of the language\n";
        // Each input is converted twice, first without output paths and then with both. The first
        // run shows that no partial PDDL reaches standard output, the second that neither file is
        // created before the names are checked.
        for (const std::string& args : {"convert-to --target pddl " + input,
                                        "convert-to --target pddl --output-domain " + domain + " --output-problem " +
                                            problem + " " + input}) {
            Outcome r = run_ruvel(args);
            EXPECT_EQ(r.status, 2) << args;
            EXPECT_EQ(r.err, err) << args;
            EXPECT_EQ(r.out, "") << args;
            EXPECT_FALSE(fs::exists(domain)) << args;
            EXPECT_FALSE(fs::exists(problem)) << args;
        }
    }
}

// Written, read back and planned: the plan names the ground actions.
TEST_F(WriterPddlWords, ValueParametersAndBooleanComparisonsAreWrittenAsPddl) {
    struct Case {
        const char* name;
        std::string anml;
        std::string plan;
    };
    // In the first case p stays true and fin needs q, so put must run with v true; that is the
    // ground action the plan calls action_put_0. It ends at 1, and fin starts 1/100 later, at
    // 101/100. In the second case any of the four integers reaches the goal, so action_go_3 pins
    // the solver's choice.
    const Case cases[] = {
        {"a Boolean parameter",
         "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
         "action put(boolean v) { duration := 1; [start] p == v; [end] q := v; };\n"
         "action fin() { duration := 1; [start] q; [end] g := true; };\ngoal [end] g;\n",
         "0: action_put_0() [1]\n101/100: action_fin() [1]\n"},
        {"an integer parameter",
         "fluent boolean g := false;\naction go(integer[0, 3] i) { duration := 1; [end] g := true; };\n"
         "goal [end] g;\n",
         "0: action_go_3() [1]\n"},
        {"two Boolean fluents compared",
         "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
         "action go() { duration := 1; [start] p != q; [end] g := true; };\ngoal [end] g;\n",
         "0: action_go() [1]\n"},
    };
    const std::string domain = path("d.pddl");
    const std::string problem = path("p.pddl");
    for (const Case& c : cases) {
        const std::string input = file("values.anml", c.anml);
        Outcome written = run_ruvel("convert-to --target pddl --output-domain " + domain + " --output-problem " +
                                    problem + " " + input);
        // A failed conversion ends the test here, since solving would otherwise read missing files
        // or those of the case before.
        ASSERT_EQ(written.status, 0) << c.name << "\n" << written.err;
        Outcome solved = run_ruvel("-R solve --pddl " + domain + " " + problem);
        EXPECT_EQ(solved.status, 0) << c.name << "\n" << solved.err;
        // The domain text is printed on a mismatch, because a wrong plan mostly has to be
        // explained from the PDDL that was written.
        EXPECT_EQ(solved.out, c.plan) << c.name << "\n" << cli_test::slurp(domain);
    }
}

}  // namespace
