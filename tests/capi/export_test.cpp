// The problem as PDDL text and files and as an SMV model through the C
// interface, and what a failure leaves of the caller's files.
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {


// The text parses, so a failure with it comes from the writers: both refuse the process b.
const char* kProcess = "fluent boolean p;\nprocess b() { [start] p := true; };\n";

class ExportTest : public CapiTest {
protected:
    // Each call writes the same problem.anml, so a second call in a test replaces the text the
    // first one read. The problems already read go on working, since a problem does not need its
    // file once it is parsed. A refused text comes back as an error value, which the caller has to
    // check.
    ruvel_problem problem(const std::string& anml) {
        return keep(ruvel_parse_anml(env, dir.write("problem.anml", anml).c_str()));
    }
    TempDir dir;
};

TEST_F(ExportTest, PddlTextHoldsTheDomainAndTheProblem) {
    ruvel_problem p = problem(kLights);
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    std::string text = take_text(ruvel_problem_get_pddl(p));
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this heading.
    EXPECT_EQ(text.rfind("Domain:\n(define (domain pddldomain)\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n)\n\nProblem:\n(define (problem pddlproblem)\n    (:domain pddldomain)\n"),
              std::string::npos)
        << text;
    // The problem part ends with its own ")" and line feed, and the joined text adds one more line
    // feed.
    EXPECT_EQ(text.substr(text.size() - 3), ")\n\n");
    EXPECT_NE(text.find("(at start (not (on ?l)))"), std::string::npos) << text;

    std::string domain = dir.file("domain.pddl");
    std::string problem_file = dir.file("problem.pddl");
    // Only the domain file exists beforehand, so one dump shows both an old file replaced and a
    // new one created.
    dir.write("domain.pddl", "old domain");
    ASSERT_EQ(ruvel_dump_pddl(p, domain.c_str(), problem_file.c_str()), 0) << last_error();
    // The files hold exactly the two texts.
    EXPECT_EQ("Domain:\n" + read_file(domain) + "\nProblem:\n" + read_file(problem_file) + "\n", text);

    // The files read back.
    ruvel_problem again = keep(ruvel_parse_pddl(env, domain.c_str(), problem_file.c_str()));
    EXPECT_FALSE(ruvel_problem_is_error(again)) << last_error();
    // The reader puts action_ before the name of a PDDL action, and a plan for the problem read
    // back has to use that name.
    EXPECT_EQ(names(keep(ruvel_problem_get_actions(again))), (std::vector<std::string>{"action_switch_on"}));
}

TEST_F(ExportTest, SmvModelText) {
    ruvel_problem p = problem(kLights);
    std::string text = take_text(ruvel_problem_get_ltl(p));
    EXPECT_EQ(text.rfind("MODULE main\nVAR\n  t__ : real;\n  end_of_time__ : real;\n", 0), 0u) << text;
    // The formula is negated, so a counterexample to the specification is a run that satisfies
    // what stands inside the parentheses.
    EXPECT_NE(text.find("\nLTLSPEC\n!("), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "));\n");
    // An increase has no SMV counterpart.
    ruvel_problem increase = problem("fluent integer n := 0;\naction a() { duration := 1; [end] n :+= 1; };\n");
    EXPECT_EQ(ruvel_problem_get_ltl(increase), nullptr);
    EXPECT_EQ(last_error(), "InternalError: The SMV model has no form for an increase effect: (n :+= 1)");
}

TEST_F(ExportTest, RefusedProblemsGiveNoText) {
    ruvel_problem p = problem(kProcess);
    EXPECT_EQ(ruvel_problem_get_pddl(p), nullptr);
    EXPECT_EQ(last_error(), "InternalError: Processes are not supported!");
    // Both writers refuse a process with the same words. Without the reset, the message left by
    // the first would satisfy the check on the second.
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_problem_get_ltl(p), nullptr);
    EXPECT_EQ(last_error(), "InternalError: Processes are not supported!");
    ruvel_problem integer = problem("fluent integer n := 0;\n");
    EXPECT_EQ(ruvel_problem_get_pddl(integer), nullptr);
    EXPECT_EQ(last_error(), "InternalError: The type of a fluent has to be boolean or rational only!");
    for (char* text : {ruvel_problem_get_pddl(ruvel_problem{nullptr}), ruvel_problem_get_ltl(ruvel_problem{nullptr})}) {
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(last_error(), kDeref);
    }
}

// A fluent given two different values at the start is refused by the
// planners, and by both writers with their message.
TEST_F(ExportTest, TwoStartValuesAreRefusedByBothWriters) {
    // The forall sets r(a) and r(b) to true at the start, and the next statement sets r(b) to
    // false. Only r(b) gets two values, so it is the one named in the refusal, and the clash shows
    // only once the forall is expanded over a and b.
    ruvel_problem twice = problem(
        "type L; instance L a, b;\nfluent boolean r(L x);\nfluent boolean g := false;\n"
        "[start] forall(L v) { r(v) := true; };\n[start] r(b) := false;\n"
        "action go() { duration := 1; [start] r(b); [end] g := true; };\ngoal [end] g;\n");
    const std::string refusal = "InvalidParameterError: Found a double-initialization of fluent: r(b)";
    std::string domain = dir.write("domain.pddl", "old domain");
    std::string problem_file = dir.write("problem.pddl", "old problem");
    EXPECT_EQ(ruvel_problem_get_pddl(twice), nullptr);
    EXPECT_EQ(last_error(), refusal);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_problem_get_ltl(twice), nullptr);
    EXPECT_EQ(last_error(), refusal);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_dump_pddl(twice, domain.c_str(), problem_file.c_str()), -1);
    EXPECT_EQ(last_error(), refusal);
    EXPECT_EQ(read_file(domain), "old domain");
    EXPECT_EQ(read_file(problem_file), "old problem");
}

// An untimed assignment of a problem made call by call is an initial value,
// written among the facts of the initial state.
TEST_F(ExportTest, AnUntimedAssignmentIsWrittenAsAnInitialValue) {
    ruvel_fluent f = keep(ruvel_fluent_new(env, "f", keep(ruvel_boolean_type(env)), nullptr, 0, nullptr, 0));
    ruvel_expr reference = ruvel_expr_make_fluent_reference(env, f, nullptr, 0);
    // The first statement is a bare assignment with no interval around it, which is what the test
    // is about. The second is the goal [end] f.
    ruvel_expr statements[] = {
        ruvel_expr_make_assign(env, reference, ruvel_expr_make_true(env)),
        ruvel_expr_make_temporal_expression(env, ruvel_expr_make_point_interval(env, ruvel_expr_make_end_anchor(env)),
                                            reference),
    };
    // Each array is followed by its length, and a null array goes with length 0. Here there is one
    // fluent and two statements.
    ruvel_problem p =
        keep(ruvel_problem_new(env, nullptr, 0, &f, 1, nullptr, 0, nullptr, 0, nullptr, 0, statements, 2));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    const std::string text = take_text(ruvel_problem_get_pddl(p));
    // A fluent that starts true is written as the bare fact, with parentheses even when it has no
    // parameters.
    EXPECT_NE(text.find("    (:init\n        (f)\n    )\n"), std::string::npos) << last_error() << text;
}

// Both texts are printed and both files checked before either file is
// written: a failure leaves the caller's files as they were.
TEST_F(ExportTest, AFailedDumpLeavesTheFilesAsTheyWere) {
    ruvel_problem lights = problem(kLights);
    ruvel_problem refused = problem(kProcess);
    ruvel_problem integer = problem("fluent integer n := 0;\n");
    std::string domain = dir.write("domain.pddl", "old domain");
    std::string problem_file = dir.write("problem.pddl", "old problem");
    std::string unwritable = dir.file("no/such/dir/problem.pddl");
    struct Case {
        const char* what;
        ruvel_problem problem;
        std::string problem_path;
        std::string error;
    };
    // The first three rows fail before any path matters. In the last one the domain path is good
    // and only the problem path is not, so a dump that wrote the domain before checking the second
    // path would lose "old domain". The message names the first folder that is missing, "no", and
    // not the deepest one.
    const Case cases[] = {
        {"refused by the writer", refused, problem_file, "InternalError: Processes are not supported!"},
        {"failing while printing", integer, problem_file,
         "InternalError: The type of a fluent has to be boolean or rational only!"},
        {"a bad handle", ruvel_problem{nullptr}, problem_file, kDeref},
        {"an unwritable problem file", lights, unwritable,
         "Unable to open file '" + unwritable + "' for writing! No such file or directory: there is no folder '" +
             dir.file("no") + "'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ruvel_dump_pddl(c.problem, domain.c_str(), c.problem_path.c_str()), -1) << c.what;
        EXPECT_EQ(last_error(), c.error) << c.what;
        EXPECT_EQ(read_file(domain), "old domain") << c.what;
        EXPECT_EQ(read_file(problem_file), "old problem") << c.what;
    }
    // The same with the roles changed: the domain path cannot be opened, and the problem file must
    // keep its content.
    std::string unwritable_domain = dir.file("no/such/dir/domain.pddl");
    EXPECT_EQ(ruvel_dump_pddl(lights, unwritable_domain.c_str(), problem_file.c_str()), -1);
    EXPECT_EQ(last_error(), "Unable to open file '" + unwritable_domain +
                                "' for writing! No such file or directory: there is no folder '" + dir.file("no") +
                                "'");
    EXPECT_EQ(read_file(problem_file), "old problem");

    EXPECT_EQ(ruvel_dump_pddl(lights, nullptr, problem_file.c_str()), -1);
    EXPECT_EQ(last_error(), kNullText);
    // /dev/full opens for writing and then fails each write, so this call passes the check of the
    // paths and fails later, while writing. The promise about old content covers only failures
    // before the writing, so problem_file is not read here.
    EXPECT_EQ(ruvel_dump_pddl(lights, "/dev/full", problem_file.c_str()), -1);
    EXPECT_EQ(last_error(), "Unable to write to file '/dev/full': No space left on device");
}

}  // namespace
}  // namespace capi_test
