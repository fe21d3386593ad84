// A condition reads every fluent it names, whatever decides its value, also
// where a compiler folds it: the grounder (which runs as soon as an action
// has parameters, also one a fluent argument such as `tok(pos2)` gives it,
// or when the problem has a set fluent, read or not), the set compiler, the
// static facts of the forward planner and the empty conditions compiler.
// Every planner keeps a step whose condition folds to true (`not (tok(l2)
// and false)`) "plan-epsilon" from another step's write of what it names, as
// validate does; plans that put them at one instant fail the validator and
// the PDDL 2.1 replay.
#include <map>
#include <string>
#include <vector>

#include "planners/agreement_fixture.h"
#include "planners/agreement_option_sets.h"

namespace ruvel::testing {
namespace {

// `give()` writes tok(l2) at its end (1), named as `write`; `use()` reads it
// at its start under `read`, which folds to true.
std::string give_and_use(const std::string& declarations, const std::string& write, const std::string& read) {
    return "type L;\ninstance L l1, l2;\nfluent boolean tok(L x) := false;\nfluent boolean g := false;\n" +
           declarations + "action give() { duration := 1; [end] " + write +
           " := true; };\naction use() { duration := 2; (start, end] tok(l2); [start] " + read +
           "; [end] g := true; };\ngoal [end] g;\n";
}

const char* const kAtOneInstant = "0: give() [1]\n1: use() [2]\n";
const char* const kApart = "0: give() [1]\n101/100: use() [2]\n";

TEST(FoldedReadsAgreement, AConditionThatFoldsToTrueMeetsAWriteThroughAnotherName) {
    struct Write {
        const char* name;
        const char* declarations;
        const char* written;
    };
    const Write writes[] = {
        {"written out", "", "tok(l2)"},
        {"through a fluent argument", "fluent L pos2 := l2;\n", "tok(pos2)"},
        {"through a constant with a fluent argument",
         "fluent L q := l1;\nconstant L sel(L x);\nsel(l1) := l2;\nsel(l2) := l1;\n", "tok(sel(q))"},
    };
    const char* const reads[] = {
        "not (tok(l2) and false)",
        "tok(l2) == tok(l2)",
        "tok(l2) implies true",
        "forall(L y) { tok(y) or true; }",
        "tok(l2) or true",
    };
    for (const Write& w : writes) {
        for (const char* read : reads) {
            const std::string problem = give_and_use(w.declarations, w.written, read);
            const std::string name = std::string(w.name) + ", " + read;
            expect_agreement_with_options(
                {name.c_str(), problem.c_str(), {Answer::Plan}, {}, {{kAtOneInstant, false}, {kApart, true}}});
        }
    }
}

// A set is read element by element: `pos in held` reads every element pos
// may name (pos never changes, yet validate reads the test as written), and
// `(l2 in held) or true` reads held(l2).
TEST(FoldedReadsAgreement, ATestOfASetElementMeetsTheElementsWrite) {
    auto problem = [](const std::string& declarations, const std::string& read) {
        return "type L;\ninstance L l1, l2;\nfluent set(L) held := {};\nfluent boolean tok(L x) := false;\n"
               "fluent boolean g := false;\n" +
               declarations +
               "action give() { duration := 1; [end] held := held union {l2}; [end] tok(l2) := true; };\n"
               "action use() { duration := 2; (start, end] tok(l2); [start] " +
               read + "; [end] g := true; };\ngoal [end] g;\n";
    };
    struct Case {
        const char* name;
        std::string text;
        bool meets;
    };
    const Case cases[] = {
        {"an element named through a fluent", problem("fluent L pos := l1;\n", "not (pos in held)"), false},
        {"the element written, in a condition that folds to true", problem("", "(l2 in held) or true"), false},
        {"another element, written out", problem("", "not (l1 in held)"), true},
    };
    for (const Case& c : cases) {
        expect_agreement_with_options(
            {c.name, c.text.c_str(), {Answer::Plan}, {}, {{kAtOneInstant, c.meets}, {kApart, true}}});
    }
}

// A set fluent that nothing reads brings the grounder and the set compiler
// into every chain: the read of tok(l2) stays.
TEST(FoldedReadsAgreement, AnUnreadSetFluentKeepsTheRead) {
    const std::string problem = give_and_use("fluent set(L) held := {};\n", "tok(l2)", "tok(l2) or true");
    expect_agreement_with_options({"an unread set fluent beside the problem", problem.c_str(), {Answer::Plan}, {},
                                   {{kAtOneInstant, false}, {kApart, true}}});
}

// The read stays in the other positions a statement can fold in: an
// effect's value, the closed start of an interval, and a condition of an
// action whose duration the forward planner splits into variants (at 2,
// where [start + 1, end - 1] starts to hold an instant; the simple planners
// take no duration range).
TEST(FoldedReadsAgreement, EveryPositionKeepsItsRead) {
    struct Case {
        const char* name;
        const char* use;
        const char* duration;
        std::map<std::string, Expectation> except = {};
    };
    const Case cases[] = {
        {"an effect's value", "duration := 2; [start] r := tok(l2) or true;", "2"},
        {"the closed start of an interval", "duration := 2; [start, start + 1] (tok(l2) or true);", "2"},
        {"an action split by its duration",
         "duration >= 1; duration <= 3; [start + 1, end - 1] not r; [start] (tok(l2) or true);", "3",
         one_step_at_a_time({Answer::Refused, "Actions duration not specified!"})},
    };
    for (const Case& c : cases) {
        const std::string problem =
            std::string("type L;\ninstance L l1, l2;\nfluent L pos2 := l2;\nfluent boolean tok(L x) := false;\n"
                        "fluent boolean r := false;\nfluent boolean g := false;\n"
                        "action give() { duration := 1; [end] tok(pos2) := true; };\n"
                        "action use() { (start, end] tok(l2); ") +
            c.use + " [end] g := true; };\ngoal [end] g;\n";
        const std::string at_one = std::string("0: give() [1]\n1: use() [") + c.duration + "]\n";
        const std::string apart = std::string("0: give() [1]\n101/100: use() [") + c.duration + "]\n";
        expect_agreement_with_options(
            {c.name, problem.c_str(), {Answer::Plan}, c.except, {{at_one.c_str(), false}, {apart.c_str(), true}}});
    }
}

}  // namespace
}  // namespace ruvel::testing
