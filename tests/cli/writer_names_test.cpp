// What the front end refuses to write or read because a text would not mean
// what the problem or the user meant: names another reader takes for a word
// of its language or for another name, a problem of another domain, a plan
// file that is no text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::Outcome;
using cli_test::run_ruvel;

using cli_test::kSource;

class WriterNames : public cli_test::FilesTest {
protected:
    // A problem with the fluent and the action named as given.
    std::string anml(const std::string& fluent, const std::string& action) {
        return file("names.anml", "fluent boolean " + fluent + " := false;\naction " + action +
                                      "() { duration := 1; [end] " + fluent + " := true; };\ngoal [end] " + fluent +
                                      ";\n");
    }
};

std::string refusal(const std::string& what, const std::string& name, const std::string& format) {
    return "ruvel: InvalidParameterError: The " + what + " name '" + name + "' cannot be written in " + format +
           ": a name is a letter or '_' followed by letters, digits and '_', and not a word of the language\n";
}

// A fluent or an action becomes a variable of the SMV model under its own
// name: a keyword or an operator of the model or of LTL is refused before
// anything is written, to standard output or to the model file.
TEST_F(WriterNames, SmvRefusesKeywordsAndOperatorsAsNames) {
    const std::string model = file("model.smv", "old model");
    for (const std::string name : {"X", "G", "F", "U", "next", "init", "MODULE", "VAR", "LTLSPEC", "TRUE", "case"}) {
        for (const bool as_fluent : {true, false}) {
            const std::string problem = as_fluent ? anml(name, "go") : anml("p", name);
            const std::string err = refusal(as_fluent ? "fluent" : "action", name, "SMV");
            Outcome printed = run_ruvel("convert-to --target smv " + problem);
            EXPECT_EQ(printed.status, 2) << name;
            EXPECT_EQ(printed.err, err) << name;
            EXPECT_EQ(printed.out, "") << name;
            Outcome to_file = run_ruvel("convert-to --target ltl --output-model " + model + " " + problem);
            EXPECT_EQ(to_file.status, 2) << name;
            EXPECT_EQ(to_file.err, err) << name;
            EXPECT_EQ(cli_test::slurp(model), "old model") << name;
        }
    }
    // SMV tells upper from lower case; objects are written as numbers, so
    // their names do not matter.
    for (const std::string name : {"x", "g", "u", "Next", "module"}) {
        Outcome r = run_ruvel("convert-to --target smv " + anml(name, name + "_act"));
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        EXPECT_NE(r.out.find("  " + name + " : boolean;\n"), std::string::npos) << name;
    }
    const std::string objects = file("objects.anml",
                                     "type T;\ninstance T X, G;\nfluent boolean p(T t);\n"
                                     "[start] { p(X) := false; p(G) := false; };\n"
                                     "action a(T t) { duration := 1; [end] p(t) := true; };\ngoal [end] p(X);\n");
    EXPECT_EQ(run_ruvel("convert-to --target smv " + objects).status, 0);
}

// The ANML that transform prints reads back: a name that is a word of ANML,
// such as the predicate in of several competition domains, is refused
// before anything is written. (Actions and parameters read from PDDL carry
// a prefix, action_ and _param_, and never meet a word.)
TEST_F(WriterNames, TransformRefusesNamesItsReaderRefuses) {
    struct Case {
        std::string what;
        std::string name;
        std::string domain;
        std::string problem;
    };
    const std::string action = " (:durative-action load :parameters (?o - obj) :duration (= ?duration 1)\n";
    const Case cases[] = {
        {"fluent", "in",
         "(define (domain d) (:types obj) (:predicates (in ?o - obj))\n" + action +
             "  :condition (and) :effect (at end (in ?o))))\n",
         "(define (problem p) (:domain d) (:objects a - obj) (:init) (:goal (in a)))\n"},
        {"fluent", "goal",
         "(define (domain d) (:types obj) (:predicates (goal ?o - obj))\n" + action +
             "  :condition (and) :effect (at end (goal ?o))))\n",
         "(define (problem p) (:domain d) (:objects a - obj) (:init) (:goal (goal a)))\n"},
        {"instance", "start",
         "(define (domain d) (:types obj) (:predicates (p ?o - obj))\n" + action +
             "  :condition (and) :effect (at end (p ?o))))\n",
         "(define (problem p) (:domain d) (:objects start - obj) (:init) (:goal (p start)))\n"},
        {"user type", "fluent",
         "(define (domain d) (:types fluent) (:predicates (p ?o - fluent))\n"
         " (:durative-action load :parameters (?o - fluent) :duration (= ?duration 1)\n"
         "  :condition (and) :effect (at end (p ?o))))\n",
         "(define (problem p) (:domain d) (:objects a - fluent) (:init) (:goal (p a)))\n"},
    };
    for (const Case& c : cases) {
        const std::string files = file("d.pddl", c.domain) + " " + file("p.pddl", c.problem);
        ASSERT_EQ(run_ruvel("solve -P " + files).status, 0) << c.name;
        const std::string output = path("out.anml");
        for (const std::string& args : {"transform -P " + files, "transform -P --output " + output + " " + files}) {
            Outcome r = run_ruvel(args);
            EXPECT_EQ(r.status, 2) << args;
            EXPECT_EQ(r.err, refusal(c.what, c.name, "ANML")) << args;
            EXPECT_EQ(r.out, "") << args;
            EXPECT_FALSE(fs::exists(output)) << args;
        }
    }
}

// PDDL readers fold case: two names of one kind that differ only in case
// would be one name, and a word of PDDL in capitals is that word. Both
// names are given in the message.
TEST_F(WriterNames, PddlRefusesNamesThatDifferOnlyInCase) {
    struct Case {
        std::string anml;
        std::string err;
    };
    const std::string act = " { duration := 1; [end] p := true; };\n";
    const Case cases[] = {
        {"fluent boolean p := false;\nfluent boolean P := false;\naction a()" + act + "goal [end] p;\n",
         "fluent names 'P' and 'p'"},
        {"fluent boolean p := false;\nfluent float P := 0;\naction a()" + act + "goal [end] p;\n",
         "fluent names 'P' and 'p'"},
        {"fluent boolean p := false;\naction a()" + act + "action A()" + act + "goal [end] p;\n",
         "action names 'A' and 'a'"},
        {"type T;\ntype t;\nfluent boolean p := false;\naction a()" + act + "goal [end] p;\n",
         "user type names 'T' and 't'"},
        {"type T;\ninstance T box, Box;\nfluent boolean p := false;\naction a()" + act + "goal [end] p;\n",
         "instance names 'Box' and 'box'"},
        {"type T;\ninstance T o;\nfluent boolean q(T x, T X);\nfluent boolean p := false;\naction a()" + act +
             "goal [end] p;\n",
         "parameter names 'X' and 'x'"},
    };
    const std::string domain = path("d.pddl");
    const std::string problem = path("p.pddl");
    for (const Case& c : cases) {
        const std::string input = file("case.anml", c.anml);
        for (const std::string& args : {"convert-to --target pddl " + input,
                                        "convert-to --target pddl --output-domain " + domain + " --output-problem " +
                                            problem + " " + input}) {
            Outcome r = run_ruvel(args);
            EXPECT_EQ(r.status, 2) << args;
            EXPECT_EQ(r.err, "ruvel: InvalidParameterError: The " + c.err +
                                 " cannot both be written in PDDL: PDDL does not tell upper from lower case, so "
                                 "they would be one name\n")
                << c.anml;
            EXPECT_EQ(r.out, "") << args;
            EXPECT_FALSE(fs::exists(domain)) << args;
        }
    }
    for (const std::string word : {"AND", "Not", "DEFINE", "At"}) {
        Outcome r = run_ruvel("convert-to --target pddl " + anml(word, "go"));
        EXPECT_EQ(r.status, 2) << word;
        EXPECT_EQ(r.err, refusal("fluent", word, "PDDL")) << word;
    }
    // Names of different kinds may share their letters: PDDL keeps them apart.
    Outcome kinds = run_ruvel("convert-to --target pddl " +
                              file("kinds.anml", "type Box;\ninstance Box box;\nfluent boolean bOX := false;\n"
                                                 "action BOx() { duration := 1; [end] bOX := true; };\n"
                                                 "goal [end] bOX;\n"));
    EXPECT_EQ(kinds.status, 0) << kinds.err;
}

// A problem is read with its own domain: one that names another domain is
// refused, naming both; the names compare without case, as in PDDL.
TEST_F(WriterNames, PddlProblemOfAnotherDomainIsRefused) {
    const std::string domain = file("d.pddl",
                                    "(define (domain rtam) (:predicates (p))\n"
                                    " (:durative-action a :parameters () :duration (= ?duration 1)\n"
                                    "  :condition (and) :effect (at end (p))))\n");
    auto problem = [&](const std::string& name) {
        return file("p.pddl", "(define (problem q) (:domain " + name + ") (:init) (:goal (p)))\n");
    };
    const std::string plan = file("a.plan", "0: action_a() [1]\n");
    for (const std::string name : {"other", "rtam2", "r-tam"}) {
        const std::string files = domain + " " + problem(name);
        const std::string err =
            "ruvel: ParserError: The problem names the domain '" + name + "', but the domain read is 'rtam'\n";
        for (const std::string& action :
             {std::string("solve -P "), std::string("transform -P "), std::string("convert-to --target pddl -P "),
              "validate --plan " + plan + " -P "}) {
            Outcome r = run_ruvel(action + files);
            EXPECT_EQ(r.status, 2) << action << name;
            // A name with "-" is named as the problem writes it.
            EXPECT_EQ(r.err, err) << action << name;
            EXPECT_EQ(r.out, "") << action << name;
        }
        // In either file order.
        EXPECT_EQ(run_ruvel("solve -P " + problem(name) + " " + domain).status, 2) << name;
    }
    for (const std::string name : {"rtam", "RTAM", "rTaM"}) {
        Outcome r = run_ruvel("solve -P " + domain + " " + problem(name));
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        EXPECT_EQ(r.out, "0: action_a() [1]\n") << name;
    }
    // The writer names its own domain, so that what it writes reads back.
    const std::string written_domain = path("w-domain.pddl");
    const std::string written_problem = path("w-problem.pddl");
    ASSERT_EQ(run_ruvel("convert-to --target pddl -P --output-domain " + written_domain + " --output-problem " +
                        written_problem + " " + domain + " " + problem("RTAM"))
                  .status,
              0);
    EXPECT_EQ(run_ruvel("solve -P " + written_domain + " " + written_problem).status, 0);
}

// A plan file that is no text is refused, naming the file, as soon as that
// shows: a NUL character, or a line longer than any plan line. A device
// without line ends (/dev/zero) so ends at once instead of filling memory.
TEST_F(WriterNames, ValidateRefusesAPlanFileThatIsNoText) {
    const std::string problem = kSource + "/examples/match_and_fuse.anml";
    const std::string nul = file("nul.plan", std::string("0: light_match(m1) [8]\n\0\n", 25));
    const std::string binary = file("binary.plan", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
    const std::string long_line = file("long.plan", "0: light_match(m1) [8]\n" + std::string(5000000, 'x'));
    struct Case {
        std::string plan;
        std::string reason;
    };
    std::vector<Case> cases = {
        {nul, "line 2 holds a NUL character"},
        {binary, "line 1 holds a NUL character"},
        {long_line, "line 2 is longer than 4194304 characters"},
    };
    if (fs::exists("/dev/zero")) cases.push_back({"/dev/zero", "line 1 holds a NUL character"});
    for (const Case& c : cases) {
        Outcome r = run_ruvel("validate --plan " + c.plan + " " + problem);
        EXPECT_EQ(r.status, 2) << c.plan;
        EXPECT_EQ(r.err, "ruvel: ParserError: File '" + c.plan + "' is not a text: " + c.reason + "\n") << c.plan;
        EXPECT_EQ(r.out, "") << c.plan;
    }
}

}  // namespace
