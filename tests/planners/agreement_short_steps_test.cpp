// Steps much shorter than "plan-epsilon": every planner plans them, and the
// forward planner, with each search option, gives each step the duration it
// has, exactly, whatever its size against epsilon (the search's networks of
// doubles let pass only their rounding, the replay that times the plan none).
// One step's own start and end lie its duration apart even when both touch
// one fluent: epsilon keeps apart the happenings of different steps.
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "planners/agreement_option_sets.h"

namespace ruvel::testing {
namespace {

// Ties an agreement case to one step duration that the forward planner must reproduce.
// `expect_short_steps` uses the case twice: once to compare all planner variants, then once more
// for each forward planner run, where `action` and `duration` are checked.
struct ShortStepCase {
    AgreementCase agreement;
    // The duration the forward planner's plan gives each step of the action.
    const char* action;
    // Compared with no tolerance, so it must be the one value the planner settles on even where
    // the problem leaves a range. For example, 1/20000 is expected for bounds 0.00005 to 0.0001,
    // but 1/200 for a range from 0 up to 0.005.
    rational duration;
};

// The forward planner's runs of planner_variants(), and each option set of
// the agreement tests.
std::vector<OptionSet> ftp_runs() {
    // The entry with an empty name sets no option at all, so the search is also run without any of
    // the options below.
    std::vector<OptionSet> runs = {
        {"", {}}, {"-d", {"ftp-deordering"}}, {"-r", {"ftp-deordering-plan"}}, {"-k", {"weak-equality"}}};
    for (const OptionSet& o : ftp_option_sets()) runs.push_back(o);
    return runs;
}

// The `ASSERT_TRUE` leaves only this function when there is no plan; the caller carries on and has
// to test the plan itself before using it.
void expect_exact_durations(const std::shared_ptr<Plan>& plan, const ShortStepCase& c) {
    ASSERT_TRUE(plan);
    // Counts the matching steps, because a plan without the action would otherwise skip every
    // comparison and pass.
    unsigned found = 0;
    for (const auto& [time, steps] : as_time_triggered(plan)->steps()) {
        for (const auto& step : steps) {
            if (step->action()->name() != c.action) continue;
            ++found;
            // Both sides are rationals, so 0.0001 has to come back as exactly 1/10000; a value off
            // by a rounding error of doubles fails.
            EXPECT_EQ(step->duration(), c.duration) << "the step at " << time;
        }
    }
    EXPECT_GT(found, 0u);
}

// Runs each case through the planner variants first, then solves it again with each set from
// `ftp_runs` to look at the durations, which the comparison of answers does not take from
// `ShortStepCase`. An empty `read` means the text is ANML; otherwise the same reader serves both
// halves.
void expect_short_steps(const std::vector<ShortStepCase>& cases, const ProblemReader& read = {}) {
    for (const ShortStepCase& c : cases) {
        expect_agreement(c.agreement, planner_variants(), read);
        SCOPED_TRACE(std::string("case: ") + c.agreement.name);
        for (const OptionSet& options : ftp_runs()) {
            SCOPED_TRACE(std::string("ftp ") + options.name);
            // A new environment for each run keeps the options of one set from carrying over into
            // the next, and the problem is parsed again because it belongs to that environment.
            Environment env;
            configure_exact_ftp(env, options);
            auto problem = read ? read(env, c.agreement.problem) : parse_anml(env, c.agreement.problem);
            auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
            expect_exact_durations(plan, c);
            // Exact durations alone do not make a plan valid, so the plan is also checked against
            // the problem it was solved from.
            if (plan) check_plan(env, problem, as_time_triggered(plan), true);
        }
    }
}

// `a`'s end gives r, which `b` needs at its start.
std::string two_steps(const std::string& duration, const std::string& more = "") {
    // `duration` is pasted in as whole statements, semicolons included, so it can also carry a
    // start condition. `more` comes before the actions so that a fluent they use is already
    // declared.
    return "fluent boolean r := false;\nfluent boolean done := false;\n" + more + "action a() { " + duration +
           " [end] r := true; };\naction b() { duration := 1; [start] r; [end] done := true; };\ngoal [end] done;\n";
}

TEST(ShortStepsAgreement, AStepFarShorterThanEpsilonKeepsItsDuration) {
    // The texts are named locals because the cases take `c_str()` pointers into them; they live
    // until `expect_short_steps` has returned.
    const std::string fixed = two_steps("duration := 0.0001;");
    const std::string tiny = two_steps("duration := 0.00001;");
    const std::string smaller = two_steps("duration := 0.0000003;");
    const std::string bounded = two_steps("duration >= 0.00005; duration <= 0.0001;");
    // The expected step lasts 1/10000, the longest value of the interval, and `b` starts an
    // epsilon after that: 1/10000 + 1/100 = 101/10000.
    const std::string uncertain = two_steps("duration :in [0.00005, 0.0001];");
    // a can start only once q holds, at 1.
    const std::string later =
        two_steps("duration := 0.0001; [start] q;", "fluent boolean q := false;\n[1] q := true;\n");
    // In the listed plans `b` starts 1/100 after `a` ends: 1/20000 + 200/20000 = 201/20000 for the
    // bounded case. The plans with `[0]` keep that gap too, so what rules them out is a duration
    // the action does not allow.
    const std::vector<ShortStepCase> cases = {
        {{"duration 0.0001",
          fixed.c_str(),
          {Answer::Plan},
          {},
          {{"0: a() [1/10000]\n101/10000: b() [1]\n", true},
           {"0: a() [0]\n1/100: b() [1]\n", false}}},
         "a",
         rational(1, 10000)},
        {{"duration 0.00001", tiny.c_str(), {Answer::Plan}}, "a", rational(1, 100000)},
        {{"duration 0.0000003", smaller.c_str(), {Answer::Plan}}, "a", rational(3, 10000000)},
        {{"a duration between two tiny bounds",
          bounded.c_str(),
          {Answer::Plan},
          one_step_at_a_time({Answer::Refused, "Actions duration not specified"}),
          {{"0: a() [1/20000]\n201/20000: b() [1]\n", true}, {"0: a() [0]\n1/100: b() [1]\n", false}}},
         "a",
         rational(1, 20000)},
        {{"an uncertain tiny duration",
          uncertain.c_str(),
          {Answer::Plan},
          {},
          {{"0: a() [1/10000]\n101/10000: b() [1]\n", true}}},
         "a",
         rational(1, 10000)},
        {{"a tiny step that starts after time 0",
          later.c_str(),
          {Answer::Plan},
          one_step_at_a_time(kTimedEffectRefused)},
         "a",
         rational(1, 10000)},
    };
    expect_short_steps(cases);
}

// The same chain as `two_steps`, but the duration arrives through the PDDL reader, which must keep
// 0.0001 exact as well.
TEST(ShortStepsAgreement, ATinyDurationReadFromPddl) {
    const std::string domain =
        "(define (domain tiny) (:requirements :strips :durative-actions) (:predicates (r) (done))\n"
        " (:durative-action a :parameters () :duration (= ?duration 0.0001) :condition (and)\n"
        "  :effect (at end (r)))\n"
        " (:durative-action b :parameters () :duration (= ?duration 1) :condition (at start (r))\n"
        "  :effect (at end (done))))\n";
    const char* problem = "(define (problem p) (:domain tiny) (:init) (:goal (done)))";
    // Actions read from PDDL carry the prefix `action_`, so both the listed plans and the name
    // looked up in the solved plan use it.
    const std::vector<ShortStepCase> cases = {
        {{"duration 0.0001",
          problem,
          {Answer::Plan},
          {},
          {{"0: action_a() [1/10000]\n101/10000: action_b() [1]\n", true},
           {"0: action_a() [0]\n1/100: action_b() [1]\n", false}}},
         "action_a",
         rational(1, 10000)},
    };
    // The case holds only the problem text; the lambda supplies the domain, captured by reference,
    // which is fine as the reader is used only during this call.
    expect_short_steps(cases, [&](Environment& env, const std::string& text) { return read_pddl_texts(env, domain, text); });
}

// `a` lasts 0.005, half of epsilon; its own start and end touch one fluent.
std::string touching_twice(const std::string& statements, const std::string& duration = "duration := 0.005;") {
    // The goal needs just `done`, which `a` itself gives at its end, so a single step is a full
    // plan and the only happenings to keep apart are its own.
    return "fluent boolean p := false;\nfluent integer n := 0;\nfluent boolean done := false;\naction a() { " +
           duration + " " + statements + " [end] done := true; };\ngoal [end] done;\n";
}

// Here the gaps inside one step are below epsilon (0.005 against 0.01). A planner that applied
// epsilon between a step's own start and end would find no plan for these problems.
TEST(ShortStepsAgreement, AStepShorterThanEpsilonTouchesOneFluentAtItsStartAndEnd) {
    const std::string write_write = touching_twice("[start] p := true; [end] p := false;");
    const std::string write_read = touching_twice("[start] p := true; [end] p;");
    const std::string numbers = touching_twice("[start] n := 1; [end] n := 2;");
    // The second write is timed from the start rather than at the end, so the gap is 0.001,
    // smaller than the duration of 0.005.
    const std::string near_start = touching_twice("[start] p := true; [start + 0.001] p := false;");
    // The writes meet at duration 0 only: the range keeps the rest.
    const std::string above_zero =
        touching_twice("[start] p := true; [end] p := false;", "duration > 0; duration <= 0.005;");
    // Unlike the range above, this one admits duration 0, so it is the clash of the two writes,
    // not the bound, that excludes `[0]`.
    const std::string from_zero =
        touching_twice("[start] p := true; [end] p := false;", "duration >= 0; duration <= 0.005;");
    const std::vector<ShortStepCase> cases = {
        {{"a write at each end",
          write_write.c_str(),
          {Answer::Plan},
          {},
          {{"0: a() [1/200]\n", true}, {"0: a() [0]\n", false}}},
         "a",
         rational(1, 200)},
        {{"a write at the start read at the end", write_read.c_str(), {Answer::Plan}, {}, {{"0: a() [1/200]\n", true}}},
         "a",
         rational(1, 200)},
        {{"a number written at each end", numbers.c_str(), {Answer::Plan}, {}, {{"0: a() [1/200]\n", true}}},
         "a",
         rational(1, 200)},
        {{"two writes a thousandth apart",
          near_start.c_str(),
          {Answer::Plan},
          {},
          {{"0: a() [1/200]\n", true}}},
         "a",
         rational(1, 200)},
        {{"a duration above 0 up to 0.005",
          above_zero.c_str(),
          {Answer::Plan},
          one_step_at_a_time({Answer::Refused, "Actions duration not specified"}),
          {{"0: a() [1/200]\n", true}, {"0: a() [0]\n", false}}},
         "a",
         rational(1, 200)},
        {{"a duration from 0 up to 0.005",
          from_zero.c_str(),
          {Answer::Plan},
          one_step_at_a_time({Answer::Refused, "Actions duration not specified"}),
          {{"0: a() [1/200]\n", true}, {"0: a() [0]\n", false}}},
         "a",
         rational(1, 200)},
    };
    expect_short_steps(cases);
}

TEST(ShortStepsAgreement, AShortStepTouchingOneFactTwiceReadFromPddl) {
    const std::string domain =
        "(define (domain short) (:requirements :strips :durative-actions) (:predicates (p) (done))\n"
        " (:durative-action a :parameters () :duration (= ?duration 0.005) :condition (and)\n"
        "  :effect (and (at start (p)) (at end (not (p))) (at end (done)))))\n";
    // `p` is not part of the goal, so its deletion at the end does not stand in the way of a plan.
    const char* problem = "(define (problem p) (:domain short) (:init) (:goal (done)))";
    const std::vector<ShortStepCase> cases = {
        {{"a fact added at the start and deleted at the end",
          problem,
          {Answer::Plan},
          {},
          {{"0: action_a() [1/200]\n", true}}},
         "action_a",
         rational(1, 200)},
    };
    expect_short_steps(cases, [&](Environment& env, const std::string& text) { return read_pddl_texts(env, domain, text); });
}

}  // namespace
}  // namespace ruvel::testing
