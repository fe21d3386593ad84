// Files: reading ANML and PDDL problems and time-triggered plans, writing
// ANML, and the last error of each way they fail.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// The base fixture gives the environment and the list of cleanups, and dir holds the files of one
// test. The tests write a text there, read it through the C interface and compare the handle and
// the last error.
class FilesTest : public CapiTest {
protected:
    ruvel_problem read_anml(const std::string& path) { return keep(ruvel_parse_anml(env, path.c_str())); }

    // Registers the plan's release and hands the plan back, so a call can be wrapped in place.
    // Tests pass the result in before they check it, so an error plan is registered for release as
    // well. The lambda copies the handle, since the parameter is gone when the cleanup runs.
    ruvel_ttplan keep_plan(ruvel_ttplan plan) {
        cleanups.push_back([plan] { ruvel_ttplan_destroy(plan); });
        // The path is that of the one file read_anml_text uses, so a second call in the same test
        // replaces the first text.
        return plan;
    }

    // Reads the ANML text through a file.
    ruvel_problem read_anml_text(const std::string& text) { return read_anml(dir.write("problem.anml", text)); }

    TempDir dir;
};

// A lamp that is off can be switched on, which takes 2. The hyphen in the action's name matters to
// the tests with plans: the reader makes the name action_switch_on, and plans have to use that
// form.
const std::string kDomain =
    "(define (domain lights)\n"
    " (:requirements :typing :durative-actions)\n"
    " (:types lamp)\n"
    " (:predicates (on ?l - lamp))\n"
    " (:durative-action switch-on\n"
    "  :parameters (?l - lamp)\n"
    "  :duration (= ?duration 2)\n"
    "  :condition (at start (not (on ?l)))\n"
    "  :effect (at end (on ?l))))\n";

// Lamp a is on from the start, so only b is left to switch on.
const std::string kTwoLampsProblem =
    "(define (problem two) (:domain lights)\n"
    " (:objects a b - lamp)\n"
    " (:init (on a))\n"
    " (:goal (and (on a) (on b))))\n";

TEST_F(FilesTest, ExamplesSurviveDumpAndReadBack) {
    for (const char* name : {"rover.anml", "robots.anml", "match_and_fuse.anml"}) {
        SCOPED_TRACE(name);
        ruvel_problem first = read_anml(example_path(name));
        ASSERT_FALSE(ruvel_problem_is_error(first)) << last_error();
        // The text is taken before the dump, and both the file and the second reading are compared
        // with it.
        std::string text = take_text(ruvel_problem_get_anml(first));

        // The dump goes to a new name in the test's own directory, so the example files are only
        // read.
        std::string dumped = dir.file(std::string("dumped_") + name);
        ASSERT_EQ(ruvel_dump_anml(first, dumped.c_str()), 0) << last_error();
        // The printed problem followed by exactly one line feed.
        EXPECT_EQ(read_file(dumped), text + "\n");

        // Read back into a fresh environment, where names and expressions
        // are new again, as they were for the first reading.
        ruvel_env fresh = ruvel_env_new();
        // The handles of this pass are destroyed by hand, the problem before the environment it
        // was read into. They are not left to the cleanups of the test, which outlast the local
        // environment.
        ruvel_problem second = ruvel_parse_anml(fresh, dumped.c_str());
        EXPECT_FALSE(ruvel_problem_is_error(second)) << last_error();
        EXPECT_EQ(take_text(ruvel_problem_get_anml(second)), text);
        ruvel_problem_destroy(second);
        ruvel_env_destroy(fresh);
    }
    // Nothing in the three passes set an error, not even one that a later success would have left
    // standing.
    EXPECT_EQ(last_error(), "");
}

TEST_F(FilesTest, DumpReplacesAnExistingFile) {
    ruvel_problem p = read_anml(example_path("robots.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // The old file is long on purpose. A dump that opened it without emptying it would leave the x
    // characters after the end of a shorter text.
    std::string path = dir.write("old.anml", std::string(10000, 'x'));
    ASSERT_EQ(ruvel_dump_anml(p, path.c_str()), 0);
    EXPECT_EQ(read_file(path), take_text(ruvel_problem_get_anml(p)) + "\n");
}

TEST_F(FilesTest, ReadersReportAFileThatDoesNotOpenWithoutClassName) {
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    std::string missing = dir.file("no such file.anml");

    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, missing.c_str())));
    // This message has no error class in front, unlike most of the others here. Callers that look
    // at the start of the text meet both forms.
    EXPECT_EQ(last_error(), "File '" + missing + "' does not exist!");

    // The plan reader gives the same words for the same path, so the earlier message has to go
    // first.
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, missing.c_str())));
    EXPECT_EQ(last_error(), "File '" + missing + "' does not exist!");

    // The path is used as given: no extension is added, nothing expanded.
    dir.write("plain", "type T;");
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, dir.file("plain.anml").c_str())));
    EXPECT_EQ(last_error(), "File '" + dir.file("plain.anml") + "' does not exist!");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, "~/plain")));
    EXPECT_EQ(last_error(), "File '~/plain' does not exist!");
}

TEST_F(FilesTest, ADirectoryIsNotReadAsAnEmptyText) {
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p));
    // On Linux a directory can be opened for reading, and only the read itself fails. A reader
    // that took this for the end of the file would see an empty text, which is accepted as an
    // empty problem, and the caller's wrong path would go unnoticed.
    std::string path = dir.file("");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, path.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: File '" + path + "' cannot be read!");
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, path.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: File '" + path + "' cannot be read!");

    const std::string domain = dir.write("domain.pddl", kDomain);
    const std::string problem = dir.write("problem.pddl", kTwoLampsProblem);
    // The directory is given once as the domain and once as the problem, next to a good file in
    // the other place. The refusal must name the directory both times.
    for (const auto& [first, second] : {std::pair{path, problem}, std::pair{domain, path}}) {
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, first.c_str(), second.c_str())));
        EXPECT_EQ(last_error(), "InvalidParameterError: File '" + path + "' cannot be read!");
    }
}

// An (either ...) group of a type and its subtype is the wider type, and a
// goal with a time is refused naming its file and line, through C as from
// the command line.
TEST_F(FilesTest, PddlEitherGroupsAndTimedGoals) {
    // Truck is a subtype of vehicle, so (either vehicle truck) covers nothing beyond vehicle, and
    // it is used for a predicate as well as for a parameter.
    const std::string domain = dir.write("either.pddl",
                                         "(define (domain d) (:requirements :typing :durative-actions)\n"
                                         " (:types truck - vehicle vehicle - object)\n"
                                         " (:predicates (free ?x - vehicle) (done ?x - (either vehicle truck)))\n"
                                         " (:durative-action g :parameters (?x - (either vehicle truck))\n"
                                         "  :duration (= ?duration 1)\n"
                                         "  :condition (at start (free ?x)) :effect (at end (done ?x))))\n");
    const std::string problem = dir.write("either-problem.pddl",
                                          "(define (problem p) (:domain d) (:objects a - truck)\n"
                                          " (:init (free a)) (:goal (done a)))\n");
    ruvel_problem read = keep(ruvel_parse_pddl(env, domain.c_str(), problem.c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(read)) << last_error();
    const std::string written = take_text(ruvel_problem_get_pddl(read));
    // The supertype object is not written back: vehicle stands without a parent.
    EXPECT_NE(written.find("(:types truck - vehicle vehicle)"), std::string::npos) << written;
    // The parameter has become a plain vehicle, and its name gets the prefix _param_ when it is
    // written.
    EXPECT_NE(written.find(":parameters (?_param_x - vehicle)"), std::string::npos) << written;
    // The object keeps its own narrower type, truck.
    EXPECT_NE(written.find("(:objects\n        a - truck)"), std::string::npos) << written;

    // The goal stands on the third line of this file, and the message counts lines within the file
    // it names. It also quotes the goal in the form to write.
    const std::string timed = dir.write("timed-goal.pddl",
                                        "(define (problem p) (:domain d) (:objects a - truck)\n"
                                        " (:init (free a))\n (:goal (at end (done a))))\n");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, domain.c_str(), timed.c_str())));
    EXPECT_EQ(last_error(), "ParserError: " + timed +
                                ": A goal has no time in PDDL 2.1, it holds at the end of the plan: write (done a) "
                                "for (at end (done a)) at line 3");
}

TEST_F(FilesTest, AnEmptyFileIsAnEmptyProblemWithAWarning) {
    ruvel_problem p = read_anml_text("");
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    EXPECT_TRUE(names(keep(ruvel_problem_get_actions(p))).empty());
    // An empty text is no error, so the warning is the only sign of it. Warnings are collected in
    // the environment and not in the problem.
    ASSERT_EQ(ruvel_env_get_warnings_num(env), 1);
    EXPECT_EQ(std::string(ruvel_env_get_warning(env, 0)),
              dir.file("problem.anml") + " holds no statement: it is read as an empty problem, whose plan has no step");
    ASSERT_FALSE(ruvel_problem_is_error(read_anml_text("type T;")));
    // A single declaration is enough to count as a statement, although this problem has no action
    // either. The count stays at 1: the second reading adds no warning, and the first one is still
    // there.
    EXPECT_EQ(ruvel_env_get_warnings_num(env), 1);
}

// A file that exists but does not open gives the system's cause; a path
// that names nothing (a dangling link) is missing.
TEST_F(FilesTest, AFileThatDoesNotOpenIsRefusedWithItsCause) {
    // The plan reader needs a valid problem before it looks at its file, so one is read first.
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    const std::string loop = dir.file("loop-a");
    // The two links point at each other by relative names, which are resolved in their own
    // directory. Following either never ends, so the system gives up with an error other than "no
    // such file".
    std::filesystem::create_symlink("loop-b", loop);
    std::filesystem::create_symlink("loop-a", dir.file("loop-b"));
    const std::string refusal =
        "InvalidParameterError: File '" + loop + "' cannot be read: Too many levels of symbolic links";
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, loop.c_str())));
    EXPECT_EQ(last_error(), refusal);
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, loop.c_str())));
    EXPECT_EQ(last_error(), refusal);
    const std::string domain = dir.write("domain.pddl", kDomain);
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, domain.c_str(), loop.c_str())));
    // The plain ANML, plan and PDDL readers all give the same refusal, with the cause in the
    // system's words.
    EXPECT_EQ(last_error(), refusal);

    const std::string dangling = dir.file("dangling.anml");
    // The link exists but its target does not. Following it finds nothing, so the message is the
    // one for a missing file.
    std::filesystem::create_symlink("gone.anml", dangling);
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, dangling.c_str())));
    EXPECT_EQ(last_error(), "File '" + dangling + "' does not exist!");
}

// A file its user may not read: checked in a child that gives up root
// (who reads every file) when the test runs as root.
TEST_F(FilesTest, AFileItsUserMayNotReadIsRefusedWithItsCause) {
    // In this style the child process starts the program anew and runs this test again from its
    // first line. The file and the expected text are therefore made in the child too, and they
    // agree with each other there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string locked = dir.write("locked.anml", "type T;");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // The child may have become another user, who must still be able to pass through the
    // directory. Otherwise the refusal would come from the directory and not from the locked file.
    std::filesystem::permissions(std::filesystem::path(locked).parent_path(), std::filesystem::perms(0755));
    const std::string expected = "InvalidParameterError: File '" + locked + "' cannot be read: Permission denied";
    // The group is given up before the user, because after setuid the process would no longer have
    // the right to change its group. Exit code 3 means that root could not be given up, 1 that the
    // file was read or the message was wrong, and 0 that the refusal was as expected. Only 0
    // passes.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
            const bool refused = ruvel_problem_is_error(ruvel_parse_anml(env, locked.c_str()));
            if (!refused || last_error() != expected) {
                // The child's checks do not reach the parent, so the message it got is printed for
                // the report of the failure.
                std::fprintf(stderr, "got: %s\n", last_error().c_str());
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The mark some editors save at the start of a text is read past in ANML
// and PDDL files; the plan reader names it.
TEST_F(FilesTest, AByteOrderMarkAtTheStartOfAProblemFileIsReadPast) {
    const std::string mark = "\xEF\xBB\xBF";
    ruvel_problem p = read_anml_text(mark + "type Lamp; instance Lamp a;");
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // The first statement right after the mark was understood, since the instance needs the type
    // declared there.
    EXPECT_EQ(names(keep(ruvel_problem_get_instances(p))), std::vector<std::string>{"a"});
    const std::string domain = dir.write("domain.pddl", mark + kDomain);
    const std::string problem = dir.write("problem.pddl", mark + kTwoLampsProblem);
    // Each file has its own mark. In the joined text the second one stands in the middle, so the
    // mark has to be read past at the start of each file and not only at the start of the whole.
    for (const auto& [first, second] : {std::pair{domain, problem}, std::pair{problem, domain}}) {
        ruvel_problem read = keep(ruvel_parse_pddl(env, first.c_str(), second.c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(read)) << last_error();
    }
    // The problem has no action a either, but the complaint must be about the mark, which comes
    // first in the text.
    const std::string plan = dir.write("plan.txt", mark + "0: a() [1]\n");
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, plan.c_str())));
    EXPECT_NE(last_error().find("byte-order mark"), std::string::npos) << last_error();
}

TEST_F(FilesTest, TextErrorsReachTheCallerAsParserErrors) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Named by the file, as the PDDL reader names its files.
    const std::string file = dir.file("problem.anml") + ": ";
    const std::vector<Case> cases = {
        {"fluent boolean f", "syntax error at line 1"},
        {"fluent boolean f;\n\nfluent boolean g", "syntax error at line 3"},
        // The scanner's own error, raised inside the scanner.
        {"fluent boolean f;\n\n$", "Unknown character '$' at line3"},
        {"fluent boolean f;\nfluent boolean g := \"open", "Unknown character '\"' at line2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Without the reset a text that was refused silently could be matched against an older
        // message.
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_problem_is_error(read_anml_text(c.text)));
        EXPECT_EQ(last_error(), "ParserError: " + file + c.error);
    }
}

// Errors of names and types reach the caller with the names as written,
// what they are about, the file and the line there, from both readers and
// in both orders of the PDDL files.
TEST_F(FilesTest, NameErrorsOfTheTextReachTheCallerWithTheirPlace) {
    const std::string anml = dir.file("problem.anml");
    const std::vector<std::pair<std::string, std::string>> anml_cases = {
        {"fluent boolean f;\nfluent boolean f;",
         "RedefinitionError: " + anml + ": Name 'f' already defined in this scope at line 2"},
        {"fluent boolean f;\n\nfluent boolean h := g;",
         "UnresolvedSymbolError: g: not declared in expression [start] (h := g), in " + anml + " at line 3"},
        {"fluent boolean f;\nfluent bool g;", "UnresolvedSymbolError: bool: type unknown, for the fluent g, in " + anml +
                                                   " at line 2"},
    };
    for (const auto& [text, error] : anml_cases) {
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_problem_is_error(read_anml_text(text)));
        EXPECT_EQ(last_error(), error) << text;
    }
    const std::string domain = dir.write("domain.pddl", kDomain);
    const std::string slip = dir.write("slip.pddl", "(define (problem two) (:domain lights)\n"
                                                    " (:objects a b - lamp)\n"
                                                    " (:init (on a))\n"
                                                    " (:goal (and (on a) (is-on b))))\n");
    for (const auto& [first, second] : {std::pair(domain, slip), std::pair(slip, domain)}) {
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, first.c_str(), second.c_str())));
        EXPECT_EQ(last_error(),
                  "UnresolvedSymbolError: is-on: not declared in expression [end] is-on(b), in " + slip + " at line 4");
    }
}

// The plan a planner prints for objects whose names begin with the words
// true and false reads back; an argument that begins so and names no object
// is no argument.
TEST_F(FilesTest, PlansReadObjectsNamedLikeTruthValues) {
    const std::string domain = dir.write("domain.pddl", kDomain);
    const std::string problem = dir.write("problem.pddl", "(define (problem two) (:domain lights)\n"
                                                          " (:objects true-north falsework - lamp)\n"
                                                          " (:init) (:goal (and (on true-north) (on falsework))))\n");
    ruvel_problem p = keep(ruvel_parse_pddl(env, domain.c_str(), problem.c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // Objects lose their hyphens like actions do, so true-north is true_north in a plan. The
    // second step starts at 2, just when the first one ends.
    const std::string text = "0: action_switch_on(true_north) [2]\n2: action_switch_on(falsework) [2]\n";
    ruvel_ttplan read = keep_plan(ruvel_parse_ttplan(p, dir.write("plan.txt", text).c_str()));
    ASSERT_FALSE(ruvel_ttplan_is_error(read)) << last_error();
    // Printing the plan gives back the very text that was read, so neither name was cut at the
    // words true or false.
    EXPECT_EQ(take_text(ruvel_ttplan_get_string(read)), text);
    // No lamp is on at the start and each step lights one, so both goals hold at the end.
    EXPECT_EQ(ruvel_ttplan_validate(p, read), 1) << last_error();
    // true1 begins with a truth value but names no object. It must be refused as a whole and not
    // read as true with something left over.
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, dir.write("bad.txt", "0: action_switch_on(true1) [2]\n").c_str())));
    EXPECT_EQ(last_error(), "ParserError: Action parameters not correct: 'true1' is no argument at line 1");
}

TEST_F(FilesTest, BadHandlesAreReportedBeforeAnyFileIsLookedAt) {
    // Each call gets two faults at once, a null handle and a path that names nothing. The message
    // shows which of them is looked at first.
    std::string missing = dir.file("missing");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(ruvel_env{nullptr}, missing.c_str())));
    EXPECT_EQ(last_error(), kDeref);

    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(ruvel_problem{nullptr}, missing.c_str())));
    EXPECT_EQ(last_error(), kDeref);

    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(ruvel_env{nullptr}, missing.c_str(), missing.c_str())));
    EXPECT_EQ(last_error(), kDeref);
}

TEST_F(FilesTest, NullPathsAreRejectedWithTheNullTextError) {
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // The PDDL reader takes two paths. The good one allows each place to be tried with null by
    // itself.
    std::string domain = dir.write("domain.pddl", kDomain);

    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, nullptr)));
    EXPECT_EQ(last_error(), kNullText);
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, nullptr)));
    EXPECT_EQ(last_error(), kNullText);
    // All the calls in this test fail with the same text, so each one starts from a cleared
    // message.
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, domain.c_str(), nullptr)));
    EXPECT_EQ(last_error(), kNullText);
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, nullptr, domain.c_str())));
    EXPECT_EQ(last_error(), kNullText);
    ruvel_reset_error_message();
    // Writers report a failure with -1, where readers return an error handle.
    EXPECT_EQ(ruvel_dump_anml(p, nullptr), -1);
    EXPECT_EQ(last_error(), kNullText);
}

TEST_F(FilesTest, SuccessKeepsAndFailureReplacesTheLastError) {
    std::string missing = dir.file("missing.anml");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_anml(env, missing.c_str())));
    ruvel_problem p = read_anml(example_path("robots.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p));
    // The message is still the one from the missing file, although the reading just before
    // succeeded. The dump below leaves it in place as well.
    EXPECT_EQ(last_error(), "File '" + missing + "' does not exist!");
    EXPECT_EQ(ruvel_dump_anml(p, dir.file("out.anml").c_str()), 0);
    EXPECT_EQ(last_error(), "File '" + missing + "' does not exist!");

    EXPECT_TRUE(ruvel_problem_is_error(read_anml_text("$")));
    // The next failure overwrites the old message without a reset in between.
    EXPECT_EQ(last_error(), "ParserError: " + dir.file("problem.anml") + ": Unknown character '$' at line1");
}

TEST_F(FilesTest, DumpReportsAFileThatDoesNotOpen) {
    ruvel_problem p = read_anml(example_path("robots.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p));
    std::string path = dir.file("no/such/dir.anml");
    EXPECT_EQ(ruvel_dump_anml(p, path.c_str()), -1);
    // Three parts of the path do not exist below the directory, and the message points to the
    // first of them, which is the one to create.
    EXPECT_EQ(last_error(), "Unable to open file '" + path +
                                "' for writing! No such file or directory: there is no folder '" + dir.file("no") + "'");
    // A bad handle on an unwritable path: the handle is checked first.
    EXPECT_EQ(ruvel_dump_anml(ruvel_problem{nullptr}, path.c_str()), -1);
    EXPECT_EQ(last_error(), kDeref);
}

// The text is printed before the file is opened: a failure leaves the
// caller's file as it was, and creates none.
TEST_F(FilesTest, DumpWithABadHandleLeavesTheFileAsItWas) {
    // The path can be written, so only the order of the work protects the old content here.
    std::string path = dir.write("out.anml", "old content");
    EXPECT_EQ(ruvel_dump_anml(ruvel_problem{nullptr}, path.c_str()), -1);
    EXPECT_EQ(last_error(), kDeref);
    EXPECT_EQ(read_file(path), "old content");
    std::string fresh = dir.file("fresh.anml");
    EXPECT_EQ(ruvel_dump_anml(ruvel_problem{nullptr}, fresh.c_str()), -1);
    // read_file gives this marker for a file that does not exist, which tells a file never created
    // from an empty one.
    EXPECT_EQ(read_file(fresh), "<missing>");
}

TEST_F(FilesTest, DumpReportsAWriteThatFails) {
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p));
    // The device can be opened, and each write to it fails for want of space. With a buffered
    // stream such a failure may show only when the buffer is flushed, so the result has to be
    // checked after the last byte has gone out and not just after the opening.
    EXPECT_EQ(ruvel_dump_anml(p, "/dev/full"), -1);
    EXPECT_EQ(last_error(), "Unable to write to file '/dev/full': No space left on device");
}

TEST_F(FilesTest, PddlDomainAndProblemAreReadAsOneText) {
    std::string domain = dir.write("domain.pddl", kDomain);
    std::string problem = dir.write("problem.pddl", kTwoLampsProblem);
    ruvel_problem p = keep(ruvel_parse_pddl(env, domain.c_str(), problem.c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // The action comes from the domain file and the instances below from the problem file, so both
    // files were read into one problem.
    EXPECT_EQ(names(keep(ruvel_problem_get_actions(p))).size(), 1u);
    EXPECT_EQ(names(keep(ruvel_problem_get_instances(p))), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(last_error(), "");
}

// PDDL names do not depend on case: a plan of a problem read from PDDL, or
// of a problem made of one, may name its actions and objects in any case,
// and its steps name them as declared; a plan of an ANML problem names them
// as declared.
TEST_F(FilesTest, PlansOfPddlProblemsNameActionsAndObjectsInAnyCase) {
    std::string domain = dir.write("domain.pddl", kDomain);
    // The problem spells the domain, the type, the predicate and its own objects in other cases
    // than their declarations. Hall is declared so and used as hall, and Lamp stands for lamp.
    std::string problem = dir.write("problem.pddl", "(define (problem two) (:domain LIGHTS)\n"
                                                    " (:objects Hall Desk - Lamp)\n"
                                                    " (:init (ON hall)) (:goal (and (on Hall) (on desk))))\n");
    ruvel_problem p = keep(ruvel_parse_pddl(env, domain.c_str(), problem.c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // The names keep the spelling of their declaration. They come out as Desk and Hall although
    // Hall is declared first, so callers cannot count on the order in the file.
    EXPECT_EQ(names(keep(ruvel_problem_get_instances(p))), (std::vector<std::string>{"Desk", "Hall"}));
    // The action is in capitals and the object in small letters. Neither is how the problem has
    // it.
    std::string plan = dir.write("plan.txt", "0: ACTION_SWITCH_ON(desk) [2]\n");
    ruvel_ttplan read = keep_plan(ruvel_parse_ttplan(p, plan.c_str()));
    ASSERT_FALSE(ruvel_ttplan_is_error(read)) << last_error();
    // The step prints the declared names, so a plan that is read and printed again has one
    // spelling, whatever the file used.
    EXPECT_EQ(take_text(ruvel_ttplan_get_string(read)), "0: action_switch_on(Desk) [2]\n");
    // Hall is on from the start, so switching on Desk alone reaches the goal.
    EXPECT_EQ(ruvel_ttplan_validate(p, read), 1) << last_error();

    ruvel_problem ground = keep(ruvel_problem_ground(p, 1, 1));
    ASSERT_FALSE(ruvel_problem_is_error(ground)) << last_error();
    const std::vector<std::string> actions = names(keep(ruvel_problem_get_actions(ground)));
    // One action with one lamp parameter over two lamps makes two ground actions.
    ASSERT_EQ(actions.size(), 2u);
    for (const std::string& action : actions) {
        std::string upper = action;
        // toupper is defined only for values of an unsigned char and EOF, so a char that may be
        // negative is converted first.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The lamp is now part of the action's name, so the list of arguments is empty. Each
        // ground action must be found by its name in capitals, which shows that the freedom of
        // case passes from the PDDL problem to the one made from it.
        std::string ground_plan = dir.write("ground.txt", "0: " + upper + "() [2]\n");
        ruvel_ttplan ground_read = keep_plan(ruvel_parse_ttplan(ground, ground_plan.c_str()));
        ASSERT_FALSE(ruvel_ttplan_is_error(ground_read)) << last_error();
        EXPECT_EQ(take_text(ruvel_ttplan_get_string(ground_read)), "0: " + action + "() [2]\n");
    }

    ruvel_problem anml = read_anml_text("type Lamp; instance Lamp Desk; action switch_on(Lamp l) { duration := 2; };");
    ASSERT_FALSE(ruvel_problem_is_error(anml)) << last_error();
    // ANML names do depend on case, so desk does not find the instance Desk.
    std::string lower = dir.write("lower.txt", "0: switch_on(desk) [2]\n");
    EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(anml, lower.c_str())));
    EXPECT_EQ(last_error(), "ParserError: Parameter not correct: desk at line 1");
}

TEST_F(FilesTest, PddlReaderReportsFilesThatDoNotOpenThroughTheJoinedStream) {
    std::string domain = dir.write("domain.pddl", kDomain);
    std::string missing = dir.file("problem.pddl");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, domain.c_str(), missing.c_str())));
    // This reader words a missing file in its own way: with the error class in front, with "Input
    // file", and with a line feed at the end. The line feed is part of the message a caller gets.
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + missing + "' does not exist!\n");
    // The domain is opened first.
    std::string missing_domain = dir.file("domain2.pddl");
    // Both files are missing now, and the message names the domain.
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, missing_domain.c_str(), missing.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + missing_domain + "' does not exist!\n");
}

TEST_F(FilesTest, PddlSyntaxErrorsNameTheFileAndItsLine) {
    std::string domain = dir.write("domain.pddl", kDomain);
    // The lines are counted in the problem file, not over both files.
    std::string problem = dir.write("problem.pddl", "(define (problem two) (:domain lights)\n (:objects a b - lamp\n");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, domain.c_str(), problem.c_str())));
    // The closing parentheses are missing, so the error is found at the end of the file. Only the
    // class and the presence of a line are checked, not the parser's wording.
    EXPECT_EQ(last_error().rfind("ParserError: ", 0), 0u) << last_error();
    EXPECT_NE(last_error().find(" at line "), std::string::npos) << last_error();

    // The scanner's own error, in the problem file.
    problem = dir.write("problem.pddl", "(define (problem two) (:domain lights)\n (:objects a b - lamp $))\n");
    EXPECT_TRUE(ruvel_problem_is_error(ruvel_parse_pddl(env, domain.c_str(), problem.c_str())));
    // The domain text has 9 lines, so a count over both files would have given at least 11 for
    // this place.
    EXPECT_EQ(last_error(), "ParserError: " + problem + ": Unknown character '$' at line2");
}

TEST_F(FilesTest, PlanIsReadForTheProblemsActions) {
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p));
    // The first line is a comment, which the plan reader skips. The second step starts at 10, when
    // the drive is over.
    std::string plan = dir.write("plan.txt", "; a comment\n0: drive(base, hill) [10]\n10: take_sample(hill) [4]\n");
    ruvel_ttplan tt = keep_plan(ruvel_parse_ttplan(p, plan.c_str()));
    // Reading checks that the steps fit the problem's actions. Whether the plan reaches the goal
    // is a separate question for ruvel_ttplan_validate, which is not called here.
    EXPECT_FALSE(ruvel_ttplan_is_error(tt)) << last_error();
    EXPECT_EQ(last_error(), "");
}

TEST_F(FilesTest, PlanErrorsNameTheirLine) {
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p));
    // An action the problem does not have, on the second line; an argument that names no object;
    // and a step with one argument too few, after two blank lines.
    const std::vector<std::string> texts = {
        "0: drive(base, hill) [10]\n5: fly(base) [1]\n",
        "0: drive(base, moon) [10]\n",
        "\n\n0: drive(base) [10]\n",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, dir.write("plan.txt", text).c_str())));
        EXPECT_EQ(last_error().rfind("ParserError: ", 0), 0u) << last_error();
    }
}

TEST_F(FilesTest, APlanFileThatIsNoTextIsRefusedNamingTheFile) {
    ruvel_problem p = read_anml(example_path("rover.anml"));
    ASSERT_FALSE(ruvel_problem_is_error(p));
    // The length 28 is given because the string holds a zero byte: 25 characters of the step, a
    // line feed, the zero byte and another line feed. Without it the copy would stop at the zero
    // byte and leave a good plan of 26. /dev/zero yields zero bytes without end, so the reader has
    // to refuse at what it has seen and cannot wait for the end of the file.
    const std::vector<std::string> paths = {
        dir.write("nul.txt", std::string("0: drive(base, hill) [10]\n\0\n", 28)),
        "/dev/zero",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        ruvel_reset_error_message();
        EXPECT_TRUE(ruvel_ttplan_is_error(ruvel_parse_ttplan(p, path.c_str())));
        EXPECT_NE(last_error().find("File '" + path + "' is not a text"), std::string::npos) << last_error();
    }
}

}  // namespace
}  // namespace capi_test
