// Happenings that meet on one fluent where the statements name it otherwise:
// through a constant, a constant object or a fluent argument, or as one
// operand of a condition that another operand decides. Every planner keeps
// such happenings of different steps, or of a step and one of the problem's
// timed statements, "plan-epsilon" apart, as it does those that name the
// fluent alike, so that every plan passes the validator and the PDDL 2.1
// replay; plans that put them at one instant fail both. Two timed statements
// of the problem that write one fluent at one instant are refused alike by
// every planner and the validator, named as written; one that names its
// fluent through a fluent argument is read in the plan's state. A set is
// written element by element, by one step as by another.
#include <cstdio>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "planners/agreement_fixture.h"
#include "planners/agreement_option_sets.h"

namespace ruvel::testing {
namespace {

// How the timed statement names the fluent `look` reads.
struct Naming {
    const char* name;
    const char* declarations;
    const char* written;
    const char* named;
};

const Naming kNamings[] = {
    {"directly", "", "seen(l2)", "seen(l2)"},
    {"through a constant", "constant L c := l2;\n", "seen(c)", "seen(l2)"},
    {"through an integer constant", "constant integer k := 2;\nfluent boolean slot(integer[0, 3] i) := false;\n",
     "slot(k)", "slot(2)"},
    {"through a fluent argument", "fluent L pos := l2;\n", "seen(pos)", "seen(l2)"},
    {"through a constant object", "type R with { fluent boolean ready; };\ninstance R r1, r2;\n"
                                  "[start] { r1.ready := false; r2.ready := false; };\nconstant R rr := r2;\n",
     "rr.ready", "r2.ready"},
};

// The read `look` makes of what the statement names.
std::string read_of(const Naming& n, bool value) {
    const std::string reference = n.named;
    return value ? reference : "not " + reference;
}

std::string problem_of(const Naming& n, bool value) {
    return std::string("type L;\ninstance L l1, l2;\nfluent boolean seen(L x) := false;\nfluent boolean g := false;\n") +
           n.declarations + "[2] " + n.written + " := true;\naction look() { duration := 1; [start] " +
           read_of(n, value) + "; [end] g := true; };\ngoal [end] g;\n";
}

// The statement at 2 writes what `look` reads at its start: a start at 2
// reads the value before the write, yet lies at the write's instant.
TEST(InterferenceNamesAgreement, ATimedStatementThatNamesTheFluentOtherwise) {
    for (const Naming& n : kNamings) {
        const std::string after = problem_of(n, true);
        const std::string name_after = std::string(n.name) + ", the read after the write";
        expect_agreement_with_options({name_after.c_str(),
                                       after.c_str(),
                                       {Answer::Plan},
                                       one_step_at_a_time(kTimedEffectRefused),
                                       {{"2: look() [1]\n", false}, {"0: look() [1]\n", false},
                                        {"201/100: look() [1]\n", true}}});
        const std::string before = problem_of(n, false);
        const std::string name_before = std::string(n.name) + ", the read before the write";
        expect_agreement({name_before.c_str(),
                          before.c_str(),
                          {Answer::Plan},
                          one_step_at_a_time(kTimedEffectRefused),
                          {{"2: look() [1]\n", false}, {"199/100: look() [1]\n", true}}});
    }
}

// t0 is never written, so it decides `t0 or t1` alone; the condition still
// reads t1, which another step writes.
TEST(InterferenceNamesAgreement, AConditionReadsEveryFluentItNames) {
    const AgreementCase cases[] = {
        {"an end write beside a start that reads it in a disjunction",
         R"(
fluent boolean t0 := true;
fluent boolean t1 := false;
fluent boolean mid := false;
action s1() { duration := 3; [start] t0 or t1; [end] mid := true; };
action u0() { duration := 1; [end] t1 := true; };
goal [end] t1 and mid;
)",
         {Answer::Plan},
         {},
         {{"0: u0() [1]\n1: s1() [3]\n", false}, {"0: u0() [1]\n101/100: s1() [3]\n", true}}},
        {"a start write beside a start that reads it in a disjunction",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean g := false;
fluent boolean h := false;
action w() { duration := 1; [start] q := true; [end] h := true; };
action r() { duration := 1; [start] p or q; [end] g := true; };
goal [end] g and h and q;
)",
         {Answer::Plan},
         {},
         {{"0: w() [1]\n0: r() [1]\n", false}, {"0: w() [1]\n1/100: r() [1]\n", true}}},
        {"a value that another operand decides",
         R"(
fluent boolean p := true;
fluent boolean q := false;
fluent boolean r := false;
fluent boolean g := false;
action w() { duration := 1; [end] q := true; };
action copy() { duration := 1; [start] r := p or q; [end] g := true; };
goal [end] g and q;
)",
         {Answer::Plan},
         {},
         {{"0: w() [1]\n1: copy() [1]\n", false}, {"0: w() [1]\n101/100: copy() [1]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement_with_options(c);
}

// A reference whose argument reads a fluent names any reference of its
// fluent, also where the argument never changes: `use` starts at the end of
// `give`, which writes another reference than the one the argument holds.
TEST(InterferenceNamesAgreement, AStepBesideAReferenceThroughAFluentArgument) {
    struct Case {
        const char* name;
        const char* declarations;
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"a read through a fluent argument", "", "tok(l2)", "not tok(pos)"},
        {"a write through a fluent argument", "", "tok(pos2)", "not tok(l1)"},
        {"a read through a nested fluent argument", "fluent L nx(L y) := l1;\nfluent L q := l2;\n", "tok(l2)",
         "not tok(nx(q))"},
        {"a read through a member constant of a fluent's object",
         "type R with { constant L home; };\ninstance R r1, r2;\nr1.home := l1;\nr2.home := l2;\n"
         "fluent R cur := r1;\n",
         "tok(l2)", "not tok(cur.home)"},
    };
    for (const Case& c : cases) {
        const std::string problem = std::string(
                                        "type L;\ninstance L l1, l2;\nfluent L pos := l1;\nfluent L pos2 := l2;\n"
                                        "fluent boolean tok(L x) := false;\nfluent boolean g := false;\n") +
                                    c.declarations + "action give() { duration := 1; [end] " + c.written +
                                    " := true; };\naction use() { duration := 2; (start, end] tok(l2); [start] " +
                                    c.read + "; [end] g := true; };\ngoal [end] g;\n";
        expect_agreement_with_options({c.name,
                                       problem.c_str(),
                                       {Answer::Plan},
                                       {},
                                       {{"0: give() [1]\n1: use() [2]\n", false},
                                        {"0: give() [1]\n101/100: use() [2]\n", true}}});
    }
    // Written out, the two touch different fluents and may meet.
    expect_agreement({"written out",
                      "type L;\ninstance L l1, l2;\nfluent boolean tok(L x) := false;\nfluent boolean g := false;\n"
                      "action give() { duration := 1; [end] tok(l2) := true; };\n"
                      "action use() { duration := 2; (start, end] tok(l2); [start] not tok(l1); [end] g := true; };\n"
                      "goal [end] g;\n",
                      {Answer::Plan},
                      {},
                      {{"0: give() [1]\n1: use() [2]\n", true}}});
}

// A condition that its other operands decide still reads the fluent it
// names: a start write of p keeps plan-epsilon from it.
TEST(InterferenceNamesAgreement, AConditionFoldedToTrueReadsWhatItNames) {
    for (const char* condition : {"p or true", "p == p", "not (p and false)", "p implies true"}) {
        const std::string problem =
            std::string("fluent boolean p := false;\nfluent boolean g := false;\nfluent boolean h := false;\n"
                        "action give() { duration := 1; [start] p := true; [end] g := true; };\n"
                        "action use() { duration := 1; [start] ") +
            condition + "; [end] h := true; };\ngoal [end] g and h;\n";
        expect_agreement_with_options({condition,
                                       problem.c_str(),
                                       {Answer::Plan},
                                       {},
                                       {{"0: give() [1]\n0: use() [1]\n", false},
                                        {"0: use() [1]\n1/100: give() [1]\n", true}}});
    }
}

// A contains window that keeps its end reads its condition there: a write
// of it at that instant, here the problem's at 2, interferes with the end.
// w must start before 0.5, and ends 2 later.
TEST(InterferenceNamesAgreement, TheClosedEndOfAContainsWindowOnATimedStatement) {
    const char* const problem = R"(
fluent boolean sig2 := true;
fluent boolean early := true;
fluent boolean g := false;
[2] sig2 := false;
[0.5] early := false;
action w() { duration := 2; [start] early; [start, end] contains sig2; [end] g := true; };
goal [end] g;
)";
    const char* const open_end = R"(
fluent boolean sig2 := true;
fluent boolean early := true;
fluent boolean g := false;
[2] sig2 := false;
[0.5] early := false;
action w() { duration := 2; [start] early; [start, end) contains sig2; [end] g := true; };
goal [end] g;
)";
    expect_agreement_with_options({"closed at its end",
                                   problem,
                                   {Answer::Plan},
                                   one_step_at_a_time({Answer::Refused, "does not support"}),
                                   {{"0: w() [2]\n", false}, {"1/100: w() [2]\n", true}}});
    // Open at its end, the window reads nothing there.
    expect_agreement({"open at its end",
                      open_end,
                      {Answer::Plan},
                      one_step_at_a_time({Answer::Refused, "does not support"}),
                      {{"0: w() [2]\n", true}}});
}

// Two timed statements that write one fluent at one instant are a double
// effect no plan passes: every planner and the validator refuse the
// problem, naming both, as they refuse the pair 10^-6 apart.
TEST(InterferenceNamesAgreement, TwoTimedWritesOfOneFluentAtOneInstant) {
    struct Case {
        const char* name;
        const char* statements;
        const char* refusal;
    };
    const Case cases[] = {
        {"written alike", "[1] z0 := true;\n[1] z0 := false;\n",
         "The problem's timed statements [1] (z0 := true) and [1] (z0 := false) both write z0 at time 1: no plan "
         "can pass that instant"},
        {"one at a constant time", "constant integer tc0 := 1;\n[1] z0 := true;\n[tc0] z0 := false;\n",
         "both write z0 at time 1: no plan can pass that instant"},
        {"one through a constant",
         "type L;\ninstance L l1, l2;\nfluent boolean w(L x) := false;\nconstant L c := l1;\n"
         "[1] { w(l1) := true; w(c) := false; };\n",
         "both write w(l1) at time 1: no plan can pass that instant"},
        // Named as written, not as the assignment the planners read.
        {"an increase beside an assignment", "fluent integer[0, 9] n := 0;\n[1] n :+= 1;\n[1] n := 3;\n",
         "The problem's timed statements [1] (n :+= 1) and [1] (n := 3) both write n at time 1: no plan can pass "
         "that instant"},
        {"two decreases", "fluent integer[0, 9] n := 5;\n[1] n :-= 1;\n[1] n :-= 2;\n",
         "The problem's timed statements [1] (n :-= 1) and [1] (n :-= 2) both write n at time 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = std::string("fluent boolean z0 := false;\nfluent boolean g := false;\n") +
                                    c.statements + "action a() { duration := 1; [end] g := true; };\ngoal [end] g;\n";
        Environment env;
        auto parsed = parse_anml(env, problem);
        try {
            TTValidator validator(env, parsed);
            ADD_FAILURE() << "validate reads the problem";
        } catch (const InvalidParameterError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
        expect_agreement(
            {c.name, problem.c_str(), {Answer::Refused, c.refusal}, one_step_at_a_time(kTimedEffectRefused)});
    }
    // A target whose argument reads a fluent names its reference in the
    // plan's state: where it names another, nothing is written twice; where
    // it names the other write's, every plan meets the double effect.
    for (const char* pos : {"l2", "l1"}) {
        SCOPED_TRACE(pos);
        const bool apart = std::string(pos) == "l2";
        const std::string problem = std::string("type L;\ninstance L l1, l2;\nfluent L pos := ") + pos +
                                    ";\nfluent boolean z(L x) := false;\nfluent boolean g := false;\n"
                                    "action a() { duration := 1; [end] g := true; };\ngoal [end] g;\n"
                                    "[2] z(pos) := true;\n[2] z(l1) := false;\n";
        expect_agreement({"a write through a fluent argument",
                          problem.c_str(),
                          {apart ? Answer::Plan : Answer::NoPlan},
                          one_step_at_a_time(kTimedEffectRefused),
                          {{"0: a() [1]\n", apart}}});
    }
    // Before 0 the two writes are read at their exact times: a double
    // effect every plan meets, with no plan.
    expect_agreement({"before 0",
                      "fluent boolean z0 := false;\nfluent boolean g := false;\n[-1] z0 := true;\n[-1] z0 := false;\n"
                      "action a() { duration := 1; [end] g := true; };\ngoal [end] g;\n",
                      {Answer::NoPlan},
                      {},
                      {{"0: a() [1]\n", false}}});
}

// A set is written element by element, by different steps alike: two
// steps' unions of other elements at one instant write different fluents,
// where two steps' increments of one number are a double effect. take1 and
// take2 must both run inside wrap, which runs once, so their ends lie closer
// than plan-epsilon; the simple planner and iterated width, which run each
// step alone, run neither inside it.
TEST(InterferenceNamesAgreement, TwoStepsWriteOneSetOrOneNumberAtOneInstant) {
    const char* const frame = R"(
type Obj;
instance Obj o1, o2;
fluent set(Obj) held := {};
fluent integer[0, 4] n := 0;
fluent boolean open := false;
fluent boolean used := false;
action wrap() { duration := 1.005; [start] not used; [start] used := true; [start] open := true; [end] open := false; };
action take1() { duration := 1; (start, end) open; [end] %s; };
action take2() { duration := 1; (start, end) open; [end] %s; };
goal [end] %s;
)";
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        const char* goal;
        Answer answer;
        // Whether the plan with both ends at 1 is valid.
        bool together_valid;
    };
    const Case cases[] = {
        {"unions of other elements", "held := held union {o1}", "held := held union {o2}", "o1 in held and o2 in held",
         Answer::Plan, true},
        {"unions of one element", "held := held union {o1}", "held := held union {o1}", "o1 in held and n == 0",
         Answer::Plan, false},
        {"increments of one number", "n := n + 1", "n := n + 1", "n == 2", Answer::NoPlan, false},
    };
    const char* const together = "0: wrap() [201/200]\n0: take2() [1]\n0: take1() [1]\n";
    for (const Case& c : cases) {
        char problem[1024];
        std::snprintf(problem, sizeof problem, frame, c.first, c.second, c.goal);
        expect_agreement(
            {c.name, problem, {c.answer}, one_step_at_a_time({Answer::NoPlan}), {{together, c.together_valid}}});
    }
}

}  // namespace
}  // namespace ruvel::testing
