// Every planner on steps that must meet exactly: an end of a condition over
// an interval that leaves the end out reads nothing at its instant, so a
// write of another step, or a timed effect of the problem, may happen there;
// a closed end reads there and stays "plan-epsilon" apart from such a write.
// The simple planner and iterated width run one step at a time and find no
// plan where steps must overlap.
#include "planners/agreement_fixture.h"

#include <string>

#include "planners/plan_replay.h"

namespace ruvel::testing {
namespace {

const Expectation kOneAtATime{Answer::NoPlan};

// `wrapper` makes `open` true for its run, once `ready`; `inner` is the text
// of the steps that run inside it.
std::string envelope(const std::string& wrapper_duration, const std::string& inner, const std::string& goal,
                     const std::string& ready = "true") {
    return "fluent boolean ready := " + ready +
           ";\nfluent boolean open := false;\nfluent boolean g := false;\n"
           "action wrapper() { duration := " +
           wrapper_duration +
           "; [start] ready; [start] ready := false; [start] open := true; [end] open := false; };\n" + inner +
           "goal [end] " + goal + ";\n";
}

TEST(EnvelopeAgreement, StepsMeetWhereOpenEndsMeetWrites) {
    const std::string chain = envelope("10",
                                       "fluent boolean a_done := false;\n"
                                       "action first() { duration := 4; (start, end) open; [end] a_done := true; };\n"
                                       "action second() { duration := 6; (start, end) open; (start, end) a_done; "
                                       "[end] g := true; };\n",
                                       "g");
    const std::string fill = envelope("5", "action solo() { duration := 5; (start, end) open; [end] g := true; };\n",
                                      "g");
    // user's condition on p ends where breaker's start removes p.
    const std::string handover =
        envelope("10",
                 "fluent boolean p := false;\nfluent boolean used := false;\n"
                 "action maker() { duration := 3; (start, end) open; [end] p := true; };\n"
                 "action user() { duration := 4; (start, end) open; (start, end) p; [end] used := true; };\n"
                 "action breaker() { duration := 3; (start, end) open; (start, end) used; [start] p := false; "
                 "[end] g := true; };\n",
                 "g and not p");
    const AgreementCase cases[] = {
        {"two steps fill the envelope",
         chain.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kOneAtATime),
         {{"0: wrapper() [10]\n0: first() [4]\n4: second() [6]\n", true},
          // a_done is not yet true just after second starts.
          {"0: wrapper() [10]\n0: first() [4]\n3.995: second() [6]\n", false},
          // open is false just before second ends.
          {"0: wrapper() [10]\n0.005: first() [4]\n4.005: second() [6]\n", false}}},
        {"one step fills the envelope",
         fill.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kOneAtATime),
         {{"0: wrapper() [5]\n0: solo() [5]\n", true}}},
        {"a write meets an open end of the same fluent",
         handover.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kOneAtATime),
         {{"0: wrapper() [10]\n0: maker() [3]\n3: user() [4]\n7: breaker() [3]\n", true},
          // p is false just before user ends.
          {"0: wrapper() [10]\n0: maker() [3]\n3.005: user() [4]\n7: breaker() [3]\n", false}},
         12},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// A closed end reads at its instant, in the state before that instant's
// effects: a write there by another step interferes, and the two stay
// epsilon apart. With epsilon to spare the step plans; without, none does.
TEST(EnvelopeAgreement, ClosedEndsStayApartFromWrites) {
    auto solo = [](const std::string& duration, const std::string& interval) {
        return envelope("10",
                        "action solo() { duration := " + duration + "; " + interval +
                            " open; [end] g := true; };\n",
                        "g");
    };
    const std::string closed_start = solo("9.99", "[start, end)");
    const std::string closed_end = solo("9.99", "(start, end]");
    const std::string closed_start_exact = solo("10", "[start, end)");
    const std::string closed_end_exact = solo("10", "(start, end]");
    const AgreementCase cases[] = {
        {"closed at the start, meets at the end",
         closed_start.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kOneAtATime),
         {{"0: wrapper() [10]\n0.01: solo() [9.99]\n", true},
          // Read at 0 before the wrapper makes it true.
          {"0: wrapper() [10]\n0: solo() [9.99]\n", false}}},
        {"meets at the start, closed at the end",
         closed_end.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kOneAtATime),
         {{"0: wrapper() [10]\n0: solo() [9.99]\n", true}}},
        {"closed at the start without room for epsilon",
         closed_start_exact.c_str(),
         {Answer::NoPlan},
         {},
         {{"0: wrapper() [10]\n0: solo() [10]\n", false}}},
        // The end reads open before the wrapper's end effect, yet the two
        // interfere there: the validator refuses the plan that meets there,
        // as PDDL 2.1 does (below).
        {"closed at the end without room for epsilon",
         closed_end_exact.c_str(),
         {Answer::NoPlan},
         {},
         {{"0: wrapper() [10]\n0: solo() [10]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);

    Environment env;
    auto problem = parse_anml(env, closed_end_exact);
    auto plan = read_plan(env, problem, "0: wrapper() [10]\n0: solo() [10]\n");
    std::string reason;
    EXPECT_FALSE(TTValidator(env, problem).check_validity(plan, &reason));
    EXPECT_EQ(reason,
              "[end] (open := false) of step wrapper() at time 0 writes open at time 10, and (all] open of step solo() "
              "at time 0 reads it at time 10: interfering happenings of different steps lie at least plan-epsilon "
              "(1/100) apart!");
    const ReplayResult replay = replay_plan(env, problem, plan);
    EXPECT_NE(replay.error.find("interfering happenings on open"), std::string::npos) << replay.error;
}

// The problem's timed effects at the ends of a step's interval: an open end
// meets them, a closed one does not.
TEST(EnvelopeAgreement, TimedEffectsAtTheEndsOfAnInterval) {
    auto problem = [](const std::string& interval) {
        return "fluent boolean open := false;\nfluent boolean g := false;\n"
               "action solo() { duration := 4; " +
               interval + " open; [end] g := true; };\n[6] open := true;\n[10] open := false;\ngoal [end] g;\n";
    };
    const std::string open = problem("(start, end)");
    const std::string closed_start = problem("[start, end)");
    // The wrapper opens the window, one epsilon after a timed effect lets it
    // start, and another timed effect closes it.
    const std::string wrapped = envelope("10",
                                         "[1] ready := true;\n[5.01] open := false;\n"
                                         "action solo() { duration := 4; (start, end) open; [end] g := true; };\n",
                                         "g", "false");
    const AgreementCase cases[] = {
        {"both ends open",
         open.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"6: solo() [4]\n", true}, {"5.995: solo() [4]\n", false}, {"6.005: solo() [4]\n", false}}},
        {"closed at the start",
         closed_start.c_str(),
         {Answer::NoPlan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"6: solo() [4]\n", false}}},
        {"a step's write at the start, a timed effect at the end",
         wrapped.c_str(),
         {Answer::Plan},
         one_step_at_a_time(kTimedEffectRefused),
         {{"1.01: wrapper() [10]\n1.01: solo() [4]\n", true},
          {"1.01: wrapper() [10]\n1.015: solo() [4]\n", false}}},
    };
    for (const auto& c : cases) expect_agreement(c);
}

// The replay keeps PDDL 2.1's separation of interfering happenings: a write
// within epsilon of a closed end is refused, one at an open end is not.
TEST(EnvelopeAgreement, TheReplaySeparatesOnlyWhatReadsAtTheInstant) {
    struct Case {
        const char* interval;
        const char* plan;
        bool ok;
    };
    const Case cases[] = {
        {"(start, end)", "0: wrapper() [10]\n0: solo() [10]\n", true},
        {"(start, end]", "0: wrapper() [10]\n0: solo() [10]\n", false},
        {"(start, end]", "0: wrapper() [10]\n0: solo() [9.995]\n", false},
        {"(start, end]", "0: wrapper() [10]\n0: solo() [9.99]\n", true},
        {"[start, end)", "0: wrapper() [10]\n0.005: solo() [9.995]\n", false},
        {"[start, end)", "0: wrapper() [10]\n0.01: solo() [9.99]\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.interval) + "\n" + c.plan);
        Environment env;
        auto problem = parse_anml(
            env, envelope("10", std::string("action solo() { duration >= 9; ") + c.interval + " open; };\n",
                          "not open"));
        const ReplayResult r = replay_plan(env, problem, read_plan(env, problem, c.plan));
        EXPECT_EQ(r.ok(), c.ok) << r.error;
    }
}

}  // namespace
}  // namespace ruvel::testing
