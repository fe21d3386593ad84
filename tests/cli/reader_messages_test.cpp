// `ruvel` on texts with a slip a user makes: a misspelt or undeclared name,
// type or object, a wrong number of arguments, an argument of another type,
// an assignment the types refuse. Each refusal gives its message with the
// names as written, then the declaration or action it is about, the file and
// the line there, whichever order PDDL files come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::run_ruvel;

class ReaderMessagesTest : public FilesTest {};

TEST_F(ReaderMessagesTest, AnmlSlipsNameTheirFileLineAndAction) {
    struct Case {
        std::string text;
        // The message; the file and the line follow it.
        std::string error;
        int line;
    };
    const Case cases[] = {
        {"// \"bool\" for \"boolean\".\ntype Loc;\nfluent bool ready := false;\n"
         "action a() { duration := 1; [end] ready := true; };\ngoal [end] ready;\n",
         "UnresolvedSymbolError: bool: type unknown, for the fluent ready", 3},
        {"type Loc;\ninstance Loc home, shop;\nfluent boolean at_(Loc l) := false;\naction go(Loc a, Loc b) {\n"
         "  duration := 2;\n  [start] at_(a);\n  [end] at_(c) := true;\n};\ngoal [end] at_(shop);\n",
         "UnresolvedSymbolError: c: not declared in expression [end] (at_(c) := true) of the action go", 7},
        {"fluent boolean p := false;\naction a() {\n  duration := 1;\n  [end] p := 3;\n};\ngoal [end] p;\n",
         "TypeCheckingError: Found an assign having non-compatible operands: (p := 3) of the action a", 4},
        // A cost is read as the metric is, not left to the planner that
        // minimizes it.
        {"fluent boolean p := false;\naction a() ::(\"cost\", nothing) {\n  duration := 1;\n  [end] p := true;\n};\n"
         "::(\"metric\", \"minimize-action-cost\", 1);\ngoal [end] p;\n",
         "UnresolvedSymbolError: nothing: not declared in expression nothing, for the action a", 2},
    };
    for (const Case& c : cases) {
        const std::string anml = file("t.anml", c.text);
        // The three commands must give the same refusal, since the fault lies in the problem and
        // not in what is done with it. The plan's step does not matter: the second case has no
        // action `a`, and the message is still about the undeclared `c`.
        for (const std::string& command :
             {"solve " + anml, "solve -a smt -O " + anml, "validate --plan " + file("plan", "0: a() [1]\n") + " " + anml}) {
            const auto r = run_ruvel(command);
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_EQ(r.err, "ruvel: " + c.error + ", in " + anml + " at line " + std::to_string(c.line) + "\n")
                << command;
        }
    }
}

const char* const kPlacesDomain =
    "(define (domain rtam)\n"
    " (:requirements :typing :durative-actions)\n"
    " (:types place)\n"
    " (:predicates (at_ ?p - place) (visited ?p - place) (ready))\n"
    " (:durative-action go-to\n"
    "  :parameters (?from ?to - place)\n"
    "  :duration (= ?duration 2)\n"
    "  :condition (at start (at_ ?from))\n"
    "  :effect (and (at start (not (at_ ?from))) (at end (at_ ?to)) (at end (visited ?to)))))\n";

const char* const kPlacesProblem =
    "(define (problem p1) (:domain rtam)\n"
    " (:objects home shop - place)\n"
    " (:init (at_ home))\n"
    " (:goal (visited shop)))\n";

// Returns a copy with the first occurrence of `from` replaced. If there is none, the test is
// marked as failed and the text comes back unchanged, so a case cannot quietly run without its
// slip. The check is an EXPECT because an ASSERT returns without a value, which a function
// returning a string does not allow.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(ReaderMessagesTest, PddlSlipsNameTheirFileLineAndAction) {
    const std::string d = kPlacesDomain;
    const std::string p = kPlacesProblem;
    struct Case {
        std::string domain;
        std::string problem;
        // The message; the file at fault and the line there follow it.
        std::string error;
        // Chooses which of the two paths the refusal must name; `line` counts within that file
        // alone.
        bool in_domain;
        int line;
    };
    // The replacements hold no line feed, so a slip leaves the lines of its file where they were.
    // Where names share a type, the message takes the first: `thnig` is reported for `?from` and
    // `plac` for `home`. The last case makes two changes, since `l1` has to be declared, as an
    // `object`, before the goal can use it where a `place` is due.
    const Case cases[] = {
        {with(d, "(at end (visited ?to))", "(at end (been-at ?to))"), p,
         "UnresolvedSymbolError: been-at: not declared in expression [end] (been-at(?to) := true) of the action go-to",
         true, 9},
        {with(d, "(at start (at_ ?from))", "(at-start (at_ ?from))"), p,
         "UnresolvedSymbolError: at-start: not declared in expression at-start(at_(?from)) of the action go-to", true,
         8},
        {with(d, "(?from ?to - place)", "(?from ?to - thnig)"), p,
         "UnresolvedSymbolError: thnig: type unknown, for the parameter ?from of the action go-to", true, 6},
        {with(d, "(at end (visited ?to))", "(at end (visited ?to ?to))"), p,
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: visited(?to, ?to) gives 2 "
         "where visited takes 1 of the action go-to",
         true, 9},
        {d, with(p, "(visited shop)", "(visited loc-9)"),
         "UnresolvedSymbolError: loc-9: not declared in expression [end] visited(loc-9)", false, 4},
        {d, with(p, "home shop - place", "home shop - plac"),
         "UnresolvedSymbolError: plac: type unknown, for the object home", false, 2},
        {d, with(p, "(visited shop)", "(visited)"),
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: visited gives 0 where visited "
         "takes 1",
         false, 4},
        {d, with(p, "(at_ home)", "(at_ home home)"),
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: at_(home, home) gives 2 where "
         "at_ takes 1",
         false, 3},
        {d, with(p, "(at_ home)", "(ready home)"),
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: ready(home) gives 1 where "
         "ready takes 0",
         false, 3},
        {d, with(with(p, "home shop - place", "home shop - place l1 - object"), "(visited shop)", "(visited l1)"),
         "TypeCheckingError: Found a fluent reference having non-compatible children: visited(l1) type of parameter 1 "
         "is object while it should be place",
         false, 4},
    };
    for (const Case& c : cases) {
        const std::string domain = file("domain.pddl", c.domain);
        const std::string problem = file("problem.pddl", c.problem);
        const std::string refusal = "ruvel: " + c.error + ", in " + (c.in_domain ? domain : problem) + " at line " +
                                    std::to_string(c.line) + "\n";
        // Swapping the files must change neither the file named nor the line, so neither may
        // depend on which was read first. In the plan the action is `action_go_to`, with an
        // underscore for the hyphen, while the messages keep `go-to` as the domain writes it.
        for (const std::string& command :
             {"solve --pddl " + domain + " " + problem, "solve --pddl " + problem + " " + domain,
              "validate --plan " + file("plan", "0: action_go_to(home, shop) [2]\n") + " --pddl " + domain + " " +
                  problem}) {
            const auto r = run_ruvel(command);
            EXPECT_EQ(r.status, 2) << command;
            EXPECT_EQ(r.err, refusal) << command;
        }
    }
}

}  // namespace
