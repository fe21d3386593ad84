// Problems every planner reads as the validator does: timed increases and
// decreases of the problem, actions without duration constraints (or with
// constraints that leave more than their statements allow), runs of one
// ground action split into variants, contains conditions met inside one
// step, actions that write one fluent at several times, and the names that
// refusals and warnings give. Each answer and plan is checked as in
// agreement_fixture.h.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// The simple planner and iterated width take the duration of an action from
// an assignment only.
const Expectation kNoDurationRefused{Answer::Refused, "Actions duration not specified!"};

// Each case: the declaration of n and the problem's timed statements on it,
// beside an action a of duration 1 that reaches g; what the goal asks of n.
TEST(ProblemReadingsAgreement, TimedIncreasesOfTheProblemReadAsAssignments) {
    struct Case {
        const char* name;
        const char* statements;
        const char* goal;
        const char* start_condition;
        Answer answer;
        std::vector<std::pair<const char*, bool>> plans;
    };
    const Case cases[] = {
        {"a timed increase of an integer", "fluent integer n := 0;\n[2] n :+= 1;", " and n == 1", "", Answer::Plan,
         {{"0: a() [1]\n", true}}},
        {"a timed increase and decrease of a float", "fluent float n := 0;\n[2] n :+= 1.5;\n[3] n :-= 0.5;",
         " and n == 1", "", Answer::Plan, {{"0: a() [1]\n", true}, {"3.5: a() [1]\n", true}}},
        // The start reads the state before the increase at its instant.
        {"a step that needs what the increase gives", "fluent integer[0, 5] n := 0;\n[2] n :+= 1;", "",
         "[start] n >= 1; ", Answer::Plan,
         {{"0: a() [1]\n", false}, {"2: a() [1]\n", false}, {"2.01: a() [1]\n", true}}},
        // Every plan meets the increase, which leaves the bounds of n (the
        // replay does not read bounds: no listed plan).
        {"a timed increase beyond the bound of its fluent", "fluent integer[0, 1] n := 1;\n[2] n :+= 1;", "", "",
         Answer::NoPlan, {}},
        // Two writes of one fluent at one instant are a double effect that
        // every plan meets: the problem is refused, naming both.
        {"two timed increases at one instant", "fluent integer[0, 5] n := 0;\n[2] n :+= 1;\n[2] n :+= 2;", "", "",
         Answer::Refused, {}},
        {"a timed increase and an assignment at one instant",
         "fluent integer[0, 5] n := 0;\n[2] n :+= 1;\n[2] n := 3;", "", "", Answer::Refused, {}},
    };
    for (const Case& c : cases) {
        const std::string problem = std::string(c.statements) + "\nfluent boolean g := false;\naction a() { duration := 1; " +
                                    c.start_condition + "[end] g := true; };\ngoal [end] g" + c.goal + ";\n";
        const Expectation expected{c.answer, c.answer == Answer::Refused ? "both write n at time 2" : ""};
        expect_agreement({c.name, problem.c_str(), expected, one_step_at_a_time(kTimedEffectRefused), c.plans});
    }
}

TEST(ProblemReadingsAgreement, DurationsThatTheStatementsLeave) {
    const AgreementCase cases[] = {
        {"an action without constraints, end - 1 and start + 1",
         R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { (start, end) q; [end - 1] p := true; [start + 1] q := true; };
goal [end] p;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a() [1]\n", true}, {"0: a() [3]\n", true}, {"0: a() [0.5]\n", false}}},
        // The condition reads a fact nothing writes: it still needs a run of
        // 3 at least.
        {"a condition on a static fact 3 before the end",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action work() { [end - 3] p; [end] q := true; };
goal [end] q;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: work() [3]\n", true}, {"0: work() [0]\n", false}, {"0: work() [2]\n", false}}},
        // At duration 3 the condition reads the state before the start's
        // effect; at any longer one it reads p false.
        {"a condition 3 before the end on what the start changes",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action work() { [end - 3] p; [start] p := false; [end] q := true; };
goal [end] q;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: work() [3]\n", true}, {"0: work() [4]\n", false}, {"0: work() [2]\n", false}}},
        {"the same within duration bounds",
         R"(
fluent boolean p := true;
fluent boolean q := false;
action work() { duration >= 1; duration <= 10; [end - 3] p; [start] p := false; [end] q := true; };
goal [end] q;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: work() [3]\n", true}, {"0: work() [3.5]\n", false}}},
        // At duration 2 the end's condition reads the state before the
        // effect at start + 2.
        {"an end condition on what start + 2 changes",
         R"(
fluent boolean r := false;
fluent boolean q := false;
action work() { [start + 2] r := true; [end] not r; [end] q := true; };
goal [end] q;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: work() [2]\n", true}, {"0: work() [3]\n", false}}},
        {"a strict lower bound at the least duration",
         R"(
fluent boolean p := false;
action a() { duration > 2; [end - 2] p := true; };
goal [end] p;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a() [2]\n", false}, {"0: a() [2.5]\n", true}}},
        {"an interval from start + 1 to the end",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { [start + 1, end] p; [start] p := true; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a() [0]\n", false}, {"0: a() [0.5]\n", false}, {"0: a() [1]\n", true}}},
        // An interval of no length that keeps its start ([0, 0) at duration
        // 1) is read there, before the start's effects; one that leaves it
        // out ((1, 1)) reads nothing.
        {"a right-open interval of no length",
         R"(
fluent boolean q := true;
fluent boolean g := false;
action a() { duration >= 1; duration <= 5; [start] q := true; [start, end - 1) not q; [end - 1] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a() [1]\n", false}, {"0: a() [2]\n", false}}},
        {"an open interval of no length",
         R"(
fluent boolean q := true;
fluent boolean g := false;
action a() { (start + 1, end) not q; [end - 1] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a() [1]\n", true}, {"0: a() [2]\n", false}}},
        // At duration 2, end - 2 is the start's instant: the forward
        // planner's heuristic reads the condition there after the start, as
        // the search does.
        {"a condition at end - 2 read at the start's instant",
         R"(
fluent boolean p := true;
fluent boolean r := true;
fluent boolean g := false;
action a() { [end - 2] r; (start + 1, end - 1) not p; [start + 1] r := true; [end - 1] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a() [2]\n", true}, {"0: a() [3]\n", false}}},
        {"an interval of no length from the start, at a fixed duration",
         R"(
fluent boolean q := false;
fluent boolean g := false;
action a() { duration := 2; [start, end - 2] not q; [start] q := true; [start + 1] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [2]\n", true}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// An interval of no length is read one way by every planner, the validator
// and the replay: it holds its instant when it keeps its start, none when it
// leaves it out. Here the run of a0 may take 0 (w holds throughout).
TEST(ProblemReadingsAgreement, IntervalsOfNoLengthAtDurationZero) {
    struct Case {
        const char* interval;
        Answer answer;
        bool zero_valid;
    };
    const Case cases[] = {
        {"[start, end)", Answer::NoPlan, false},
        {"[start, end]", Answer::NoPlan, false},
        {"(start, end]", Answer::Plan, true},
        {"(start, end)", Answer::Plan, true},
    };
    for (const Case& c : cases) {
        const std::string problem = std::string(R"(
fluent boolean w := true;
fluent integer[0, 5] n := 0;
fluent boolean g := false;
action a0() { )") + c.interval + R"( not w; [start] n := 2; [end] g := true; };
goal [end] g;
)";
        expect_agreement({c.interval,
                          problem.c_str(),
                          {c.answer},
                          one_step_at_a_time(kNoDurationRefused),
                          {{"0: a0() [0]\n", c.zero_valid}, {"0: a0() [1]\n", false}}});
    }
}

// Actions whose statements leave fewer durations than their constraints,
// or which have none, as generated problems gave them.
TEST(ProblemReadingsAgreement, DurationsOfGeneratedActions) {
    const AgreementCase cases[] = {
        // Only duration 2 keeps start + 2 within the run; there the end is
        // the instant of the effect.
        {"start + 2 at the longest duration of a range",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a0() { duration >= 1; duration <= 2; [start, end) not p; [start + 2] p := true; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a0() [2]\n", true}, {"0: a0() [1.5]\n", false}}},
        {"end - 1 and a write at start + 2 of what the start reads",
         R"(
fluent boolean w := true;
fluent boolean p := true;
fluent boolean g := false;
action a1() { [start] w; [start + 2] w := true; [start] p := false; [end - 1] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a1() [2]\n", true}, {"0: a1() [3]\n", true}, {"0: a1() [1]\n", false}}},
        {"the same where the start's condition never holds",
         R"(
fluent boolean w := false;
fluent boolean p := true;
fluent boolean g := false;
action a1() { [start] w; [start + 2] w := true; [start] p := false; [end - 1] g := true; };
goal [end] g;
)",
         {Answer::NoPlan},
         one_step_at_a_time(kNoDurationRefused),
         {{"0: a1() [2]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// An effect that reads the duration of an action split into variants, one
// of fixed duration: every heuristic of the forward planner reads its value
// (the landmark heuristic refuses the float it writes).
TEST(ProblemReadingsAgreement, AnEffectReadingTheDurationInEveryHeuristic) {
    const AgreementCase c{"start + 2 reads the duration",
                          R"(
fluent float n := 0;
fluent boolean g := false;
action a0() { duration >= 1; duration <= 2; [start + 2] n :+= duration; [end] g := true; };
goal [end] g and n >= 2;
)",
                          {Answer::Plan},
                          {{"zavudod", kNoDurationRefused},
                           {"iw", kNoDurationRefused},
                           {"smt", {Answer::Refused, "Increase operator is not supported"}},
                           {"ftp -B hlandmarks", {Answer::Refused, "float is not a finite domain type"}}},
                          {{"0: a0() [2]\n", true}}};
    expect_agreement(c);
    const std::pair<const char*, const char*> by_name[] = {{"ftp -B hmax", "hmax"},
                                                           {"ftp -B hadd", "hadd"},
                                                           {"ftp -B hff", "hff"},
                                                           {"ftp -B hlandmarks", "hlandmarks"},
                                                           {"ftp -B blind", "blind"}};
    std::vector<PlannerVariant> heuristics;
    for (const auto& named : by_name) {
        const char* heuristic = named.second;
        heuristics.push_back(
            {named.first,
             [heuristic](Configuration& config) {
                 config.set_value("ftp-heuristic", std::vector<std::string>{heuristic});
             },
             [](Environment& env, const auto& p) { return tp::ftp::FtpPlanner(env, p, nullptr).solve(); }});
    }
    expect_agreement(c, heuristics);
}

// The steps of a plan as (action name, start, end).
std::vector<std::tuple<std::string, rational, rational>> steps_of(const std::shared_ptr<Plan>& plan) {
    std::vector<std::tuple<std::string, rational, rational>> steps;
    for (const auto& [start, at] : as_time_triggered(plan)->steps())
        for (const auto& step : at) steps.emplace_back(step->action()->name(), start, start + step->duration());
    return steps;
}

// The forward planner runs one ground action once at a time, also when its
// compilers split the action into variants by its duration (here by the
// interval from start + 1 to end - 1, which holds no instant below 2). Two
// overlapping runs of `light` would reach done soonest; `slow` reaches it
// alone.
TEST(ProblemReadingsAgreement, OneRunOfAGroundActionAtATime) {
    const char* problem = R"(
fluent integer[0, 2] lit := 0;
fluent boolean done := false;
fluent boolean ok := true;
action spoil() { duration := 1; [end] ok := false; };
action light() { [start + 1, end - 1] ok; [start] lit := lit + 1; [end] lit := lit - 1; };
action check() { duration := 1; [start] lit == 2; [end] done := true; };
action slow() { duration := 20; [end] done := true; };
goal [end] done;
)";
    const AgreementCase c{"two runs of light would overlap",
                          problem,
                          {Answer::Plan},
                          one_step_at_a_time(kNoDurationRefused),
                          {{"0: light() [3]\n0.01: light() [3]\n0.02: check() [1]\n", true},
                           {"0: slow() [20]\n", true}}};
    expect_agreement(c);
    for (const auto& variant : planner_variants()) {
        if (std::string(variant.name).rfind("ftp", 0) != 0) continue;
        SCOPED_TRACE(variant.name);
        Environment env;
        env.configuration.set_value("rational-precision", true);
        variant.configure(env.configuration);
        auto plan = variant.solve(env, parse_anml(env, problem));
        ASSERT_TRUE(plan);
        const auto steps = steps_of(plan);
        for (const auto& [name, start, end] : steps) {
            for (const auto& [other, other_start, other_end] : steps) {
                if (name != other || (start == other_start && end == other_end)) continue;
                EXPECT_TRUE(end <= other_start || other_end <= start) << name << " runs twice at once";
            }
        }
    }
}

TEST(ProblemReadingsAgreement, ContainsConditionsOfTheProblemMetInsideAStep) {
    const AgreementCase cases[] = {
        {"p holds between the start and the end of a step only",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 1; [start] p := true; [end] p := false; [end] g := true; };
[all] contains p;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [1]\n", true}}},
        {"p holds between two effects inside a step",
         R"(
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 4; [start + 1] p := true; [start + 2] p := false; [end] g := true; };
[all] contains p;
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: a() [4]\n", true}}},
        // The simple planner runs each step alone: p and q never hold at
        // once there.
        {"a contains condition that needs two steps to overlap",
         R"(
fluent boolean p := false;
fluent boolean q := false;
fluent boolean g := false;
action a() { duration := 4; [start] p := true; [end] p := false; [end] g := true; };
action b() { duration := 1; [start] q := true; [end] q := false; };
[all] contains p and q;
goal [end] g;
)",
         {Answer::Plan},
         one_step_at_a_time({Answer::NoPlan}),
         {{"0: a() [4]\n1: b() [1]\n", true}, {"0: a() [4]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

TEST(ProblemReadingsAgreement, ActionsThatWriteOneFluentAtSeveralTimes) {
    const AgreementCase cases[] = {
        {"an uncertain duration, writes at start + 1 and the end",
         R"(
fluent boolean g := true;
fluent boolean h := false;
action a() { duration :in [2, 3]; [start + 1] g := false; [end] g := true; [end] h := true; };
goal [end] g and h;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n", true}}},
        {"an uncertain duration, writes at the start and start + 1",
         R"(
fluent integer[0, 5] n := 0;
fluent boolean h := false;
action a() { duration :in [2, 3]; [start] n := 1; [start + 1] n := 2; [end] h := true; };
goal [end] h and n == 2;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n", true}}},
        {"a fixed duration, writes at start + 1 and the end",
         R"(
fluent boolean g := true;
fluent boolean h := false;
action a() { duration := 3; [start + 1] g := false; [end] g := true; [end] h := true; };
goal [end] g and h;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n", true}}},
        // Another step reads what the start and the end write.
        {"an uncertain duration, writes at the start and the end read by a later step",
         R"(
fluent integer[0, 5] n := 0;
fluent boolean h := false;
action a() { duration :in [1, 3]; [start] n := 1; [end] n := 2; };
action b() { duration := 1; [start] n == 2; [end] h := true; };
goal [end] h;
)",
         {Answer::Plan},
         {},
         {{"0: a() [3]\n3.01: b() [1]\n", true}, {"0: a() [3]\n2: b() [1]\n", false}}},
        // The shortest duration puts both writes at one instant: the action
        // never runs, and another one reaches the goal.
        {"an uncertain action that never runs beside one that solves",
         R"(
fluent integer[0, 5] n := 0;
fluent boolean h := false;
action a() { duration :in [1, 2]; [start + 1] n := 1; [end] n := 2; };
action b() { duration := 1; [end] h := true; };
goal [end] h;
)",
         {Answer::Plan},
         {},
         {{"0: b() [1]\n", true}, {"0: a() [2]\n0: b() [1]\n", false}}},
        // The same with a contains condition that no two of its runs share:
        // the action never runs, so nothing refuses the problem for it.
        {"an uncertain action that never runs, with a window its runs do not share",
         R"(
fluent boolean p := true;
fluent boolean w := false;
fluent boolean g := false;
action u() { duration :in [1, 2]; [end] contains p; [end] w := true; [end] w := true; };
action b() { duration := 1; [end] g := true; };
goal [end] g;
)",
         {Answer::Plan},
         {},
         {{"0: b() [1]\n", true}, {"0: u() [2]\n0: b() [1]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// Refusals and warnings name the problem's own actions, with their
// arguments, and its own statements, not the copies compilers make.
TEST(ProblemReadingsAgreement, RefusalsAndWarningsNameTheCallersActions) {
    struct Case {
        const char* name;
        const char* problem;
        // Per planner variant (by name or family): the refusal's text, or ""
        // when it plans.
        std::map<std::string, std::string> refusals;
        // Warnings the variants give (by name or family, "" for every
        // one), and texts none may give.
        std::map<std::string, std::vector<std::string>> warnings;
        std::vector<std::string> not_warned;
    };
    const Case cases[] = {
        {"an action of a parameter without a duration",
         R"(
type Obj;
instance Obj o1, o2;
fluent boolean q(Obj x);
[start] { q(o1) := false; q(o2) := false; };
action a(Obj x) { [end] q(x) := true; };
goal [end] q(o1);
)",
         {{"zavudod", "Actions duration not specified! (in action a(o1))"},
          {"iw", "Actions duration not specified! (in action a(o1))"}},
         {},
         {"a_0"}},
        {"a contains condition in an action with a parameter",
         R"(
type Obj;
instance Obj o1, o2;
fluent boolean p;
fluent boolean q(Obj x);
[start] { p := true; q(o1) := false; q(o2) := false; };
action go(Obj x) { duration := 2; [all] contains p; [end] q(x) := true; };
goal [end] q(o2);
)",
         {{"zavudod", "[all] contains p (in action go(o1))"}, {"iw", "[all] contains p (in action go(o1))"}},
         {},
         {}},
        // A static distance leaves go(o1) no run; only the forward planner
        // reads static facts into the durations.
        {"a ground action that no duration fits",
         R"(
type Obj;
instance Obj o1, o2;
fluent integer[0, 9] dist(Obj x);
fluent boolean p;
fluent boolean q(Obj x);
[start] { dist(o1) := 1; dist(o2) := 5; p := true; q(o1) := false; q(o2) := false; };
action go(Obj x) { duration := dist(x); [end - 3] p; [end] q(x) := true; };
action other() { duration := 1; [start] p := true; };
goal [end] q(o2);
)",
         {},
         {{"ftp", {"Action go(o1) never runs: [(end - 3)] p falls before its start"}}},
         {"go_0", "go0"}},
        // The condition reads a fact nothing writes: it still needs the run
        // that go(o1) cannot take.
        {"a ground action that no duration fits, with a condition on a static fact",
         R"(
type Obj;
instance Obj o1, o2;
fluent integer[0, 9] dist(Obj x);
fluent boolean p;
fluent boolean q(Obj x);
[start] { dist(o1) := 1; dist(o2) := 5; p := true; q(o1) := false; q(o2) := false; };
action go(Obj x) { duration := dist(x); [end - 3] p; [end] q(x) := true; };
goal [end] q(o2);
)",
         {},
         {{"ftp", {"Action go(o1) never runs: [(end - 3)] p falls before its start"}}},
         {"go_0", "go0", "no duration meets"}},
        // The uncertainty compiler works on a problem whose Boolean value
        // read from a fluent became a parameter.
        {"an uncertain action whose writes meet at its shortest duration",
         R"(
fluent boolean p := false;
fluent boolean q := true;
fluent boolean h := false;
action a() { duration :in [1, 2]; [start + 1] p := false; [end] p := q; };
action b() { duration := 1; [end] h := true; };
goal [end] h;
)",
         {},
         {{"",
           {"Action a never runs: at duration 1, [(start + 1)] (p := false) and [end] (p := q) happen at the same "
            "time"}}},
         {"_p0"}},
        // Only the variant below duration 1 never runs.
        {"a split action one of whose variants never runs",
         R"(
fluent boolean p := false;
fluent boolean q := true;
action a() { (start, end) q; [end - 1] p := true; [start + 1] q := true; };
goal [end] p;
)",
         {{"zavudod", "Actions duration not specified! (in action a)"},
          {"iw", "Actions duration not specified! (in action a)"}},
         {},
         {"never runs"}},
        {"variants below the least duration",
         R"(
fluent boolean p := false;
fluent boolean q := false;
action move() { duration >= 1; duration <= 10; [start + 5] p := true; [end - 2] q := true; };
goal [end] p and q;
)",
         {{"zavudod", "Actions duration not specified! (in action move)"},
          {"iw", "Actions duration not specified! (in action move)"}},
         {},
         {"never runs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& variant : planner_variants()) {
            SCOPED_TRACE(variant.name);
            Environment env;
            env.configuration.set_value("rational-precision", true);
            env.configuration.set_value("smt-max-horizon", 6L);
            variant.configure(env.configuration);
            auto problem = parse_anml(env, c.problem);
            std::string error;
            std::shared_ptr<Plan> plan;
            try {
                plan = variant.solve(env, problem);
            } catch (const std::exception& e) {
                error = e.what();
            }
            const std::string name = variant.name;
            auto want = c.refusals.find(name);
            if (want == c.refusals.end()) want = c.refusals.find(name.substr(0, name.find(' ')));
            if (want == c.refusals.end()) {
                EXPECT_EQ(error, "");
                if (plan) check_plan(env, problem, as_time_triggered(plan), true);
            } else {
                EXPECT_NE(error.find(want->second), std::string::npos) << error;
            }
            const auto& given = env.warnings.warnings();
            for (const std::string& key : std::set<std::string>{"", name, name.substr(0, name.find(' '))}) {
                auto expected = c.warnings.find(key);
                if (expected == c.warnings.end()) continue;
                for (const auto& text : expected->second)
                    EXPECT_NE(std::find(given.begin(), given.end(), text), given.end()) << text;
            }
            for (const auto& text : c.not_warned) {
                for (const auto& warning : given) EXPECT_EQ(warning.find(text), std::string::npos) << warning;
                EXPECT_EQ(error.find(text), std::string::npos) << error;
            }
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
