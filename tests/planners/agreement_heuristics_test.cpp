// Numeric fluents without bounds, whose relaxed values grow without end,
// run through every heuristic of the simple planner, iterated width and the
// forward planner: each answer and each plan is checked as in
// agreement_fixture.h.

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

PlannerVariant zavudod_with(const char* name, const char* heuristic) {
    return {name, [heuristic](Configuration& c) { c.set_value("zavudod-heuristic", std::string(heuristic)); },
            [](Environment& env, const auto& p) { return zavudod::ZAvudodPlanner(env, p, 0, {}).solve(); }};
}

PlannerVariant iw_with(const char* name, const char* heuristic) {
    return {name, [heuristic](Configuration& c) { c.set_value("zavudod-heuristic", std::string(heuristic)); },
            [](Environment& env, const auto& p) { return iw::IWPlanner(env, p).solve(); }};
}

PlannerVariant ftp_with(const char* name, const char* heuristic) {
    return {name,
            [heuristic](Configuration& c) {
                c.set_value("ftp-heuristic", std::vector<std::string>{heuristic});
            },
            [](Environment& env, const auto& p) { return tp::ftp::FtpPlanner(env, p, nullptr).solve(); }};
}

// The heuristics that planner_variants() leaves at their defaults.
const std::vector<PlannerVariant>& heuristic_variants() {
    static const std::vector<PlannerVariant> all = {
        zavudod_with("zavudod -A hadd", "hadd"),
        zavudod_with("zavudod -A hff", "hff"),
        zavudod_with("zavudod -A hlandmarks", "hlandmarks"),
        zavudod_with("zavudod -A blind", "blind"),
        iw_with("iw -A hff", "hff"),
        iw_with("iw -A hlandmarks", "hlandmarks"),
        ftp_with("ftp -B hmax", "hmax"),
        ftp_with("ftp -B hff", "hff"),
        ftp_with("ftp -B hlandmarks", "hlandmarks"),
    };
    return all;
}

// The landmark heuristic refuses an action that may give a fluent of an
// infinite type any value, once such an action may achieve a landmark; the
// other exceptions are kept.
std::map<std::string, Expectation> landmarks_refuse(const std::string& type,
                                                    std::map<std::string, Expectation> others = {}) {
    Expectation refused{Answer::Refused, type + " is not a finite domain type"};
    for (const char* name : {"zavudod -A hlandmarks", "iw -A hlandmarks", "ftp -B hlandmarks"}) others[name] = refused;
    return others;
}

void expect_every_heuristic_agrees(const AgreementCase& c) {
    expect_agreement(c);
    expect_agreement(c, heuristic_variants());
}

// Each problem of the next two tests has a short plan, or finitely many
// states, but its relaxation gives a numeric fluent new values in every layer.
TEST(AgreementHeuristicsTest, RelaxationsOfUnboundedNumericFluentsEndOnTheWayToAPlan) {
    const AgreementCase cases[] = {
        {"a counter that a condition reads once, past which the goal is a dead end",
         R"(
fluent integer x := 0;
fluent boolean done := false;
action inc() { duration := 1; [end] x := x + 1; };
action finish() { duration := 1; [start] x == 1; [end] done := true; };
goal [end] done;
)",
         {Answer::Plan},
         landmarks_refuse("integer"),
         {{"0: inc() [1]\n1.01: finish() [1]\n", true}, {"0: inc() [1]\n1.01: inc() [1]\n2.02: finish() [1]\n", false}}},
        {"an increase by steps of two",
         R"(
fluent integer x := 0;
fluent boolean done := false;
action inc() { duration := 1; [end] x :+= 2; };
action finish() { duration := 1; [start] x == 4; [end] done := true; };
goal [end] done;
)",
         {Answer::Plan},
         landmarks_refuse("integer", {{"smt", {Answer::Refused, "Increase operator is not supported"}}})},
        {"doubling, squaring and negative steps",
         R"(
fluent integer x := 1;
action double() { duration := 1; [start] x < 100; [end] x := 2 * x; };
action square() { duration := 1; [start] x < 100; [end] x := x * x; };
action back() { duration := 1; [start] x > -10; [end] x := x - 3; };
goal [end] x == 13;
)",
         {Answer::Plan},
         landmarks_refuse("integer"),
         {},
         12},
        {"halving a float",
         R"(
fluent float f := 1.0;
action halve() { duration := 1; [start] f > 0.125; [end] f := f / 2.0; };
goal [end] f == 0.125;
)",
         {Answer::Plan},
         landmarks_refuse("float"),
         {},
         12},
    };
    for (const auto& c : cases) expect_every_heuristic_agrees(c);
}

TEST(AgreementHeuristicsTest, RelaxationsOfUnboundedNumericFluentsEndWithoutAPlan) {
    const AgreementCase cases[] = {
        {"a bounded counter and a value it never takes",
         R"(
fluent integer x := 0;
action inc() { duration := 1; [start] x < 3; [end] x := x + 1; };
goal [end] x == -1;
)",
         {Answer::NoPlan},
         landmarks_refuse("integer")},
        {"a counter that steps once, beside a goal no action reaches",
         R"(
fluent integer x := 0;
fluent boolean used := false;
fluent boolean b := false;
fluent boolean c := false;
action inc() { duration := 1; [start] not used; [end] x := x + 1; [end] used := true; };
action make() { duration := 1; [start] c; [end] b := true; };
goal [end] b;
)",
         {Answer::NoPlan}},
    };
    for (const auto& c : cases) expect_every_heuristic_agrees(c);
}

// A counter that always steps gives infinitely many states: only a heuristic
// that tells the dead end lets a search end.
TEST(AgreementHeuristicsTest, AnUnreachableGoalBesideAnUnboundedCounterIsADeadEnd) {
    const AgreementCase counter = {"a counter beside a goal no action reaches",
                                   R"(
fluent integer x := 0;
fluent boolean b := false;
fluent boolean c := false;
action inc() { duration := 1; [end] x := x + 1; };
action make() { duration := 1; [start] c; [end] b := true; };
goal [end] b;
)",
                                   {Answer::NoPlan}};
    std::vector<PlannerVariant> telling_dead_ends = planner_variants();
    for (const auto& v : heuristic_variants()) {
        const std::string name = v.name;
        if (name.find("hlandmarks") == std::string::npos && name.find("blind") == std::string::npos)
            telling_dead_ends.push_back(v);
    }
    expect_agreement(counter, telling_dead_ends);
}

// Fluents without a value, read directly, inside a sum, as the argument of
// another fluent or in a disjunct the other one decides: every heuristic
// reads them as unreachable or leaves them alone, and raises nothing.
TEST(AgreementHeuristicsTest, FluentsWithoutAValueAreUnreachableForEveryHeuristic) {
    const char* declarations = R"(
type Obj;
instance Obj o1, o2;
fluent integer[0, 5] n(Obj x);
n(o1) := 1;
fluent Obj w;
fluent integer[0, 5] h;
fluent boolean p;
fluent boolean q := true;
fluent boolean g := false;
action to1() { duration := 1; [end] w := o1; };
action to2() { duration := 1; [end] w := o2; };
)";
    struct Case {
        const char* name;
        const char* statements;
        Answer answer;
    };
    const Case cases[] = {
        {"a goal on an argument one step gives", "goal [end] n(w) > 0;", Answer::Plan},
        {"a goal on an argument and an unset sum", "goal [end] n(w) + h > 0;", Answer::NoPlan},
        {"a condition on an argument",
         "action go() { duration := 1; [start] n(w) > 0; [end] g := true; };\ngoal [end] g;", Answer::Plan},
        {"a condition with an unset sum",
         "action go() { duration := 1; [start] n(w) + h > 0; [end] g := true; };\ngoal [end] g;", Answer::NoPlan},
        {"a disjunct decided by the other",
         "action go() { duration := 1; [start] p or q; [end] g := true; };\ngoal [end] g;", Answer::Plan},
        {"a disjunct that is not",
         "action go() { duration := 1; [start] p or not q; [end] g := true; };\ngoal [end] g;", Answer::NoPlan},
    };
    std::vector<PlannerVariant> variants = heuristic_variants();
    variants.push_back(ftp_with("ftp -B hadd", "hadd"));
    variants.push_back(ftp_with("ftp -B blind", "blind"));
    variants.push_back(ftp_with("ftp -B hsize", "hsize"));
    variants.push_back(zavudod_with("zavudod -A hmax", "hmax"));
    for (const auto& c : cases) {
        const std::string problem = std::string(declarations) + c.statements + "\n";
        const AgreementCase agreement{c.name, problem.c_str(), {c.answer}};
        expect_agreement(agreement);
        expect_agreement(agreement, variants);
    }
}

}  // namespace
}  // namespace ruvel::testing
