// Happenings of different steps, or of a step and one of the problem's timed
// effects after 0, where one writes a fluent the other reads or writes lie
// "plan-epsilon" apart at least, as PDDL 2.1 asks: the validator refuses a
// plan that puts them closer, whatever operator the read stands under and
// whatever name the fluent is read through, and accepts what touches
// nothing of each other, what reads only, one step's own happenings and a
// write at an end that its interval leaves out.
#include <gtest/gtest.h>

#include <string>

#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::parse_anml;
using testing::read_plan;

struct InterferenceCase {
    const char* what;
    const char* problem;
    const char* plan;
    // "" for a valid plan.
    const char* reason;
};

void expect_verdicts(const InterferenceCase* begin, const InterferenceCase* end, const char* epsilon = nullptr) {
    for (const InterferenceCase* c = begin; c != end; ++c) {
        Environment env;
        if (epsilon != nullptr) env.configuration.set_value("plan-epsilon", std::string(epsilon));
        auto problem = parse_anml(env, c->problem);
        std::string reason;
        const bool valid = TTValidator(env, problem).check_validity(read_plan(env, problem, c->plan), &reason);
        EXPECT_EQ(valid, std::string(c->reason).empty()) << c->what << ": " << reason;
        EXPECT_EQ(reason, c->reason) << c->what;
    }
}

// w writes q at its end, r reads q (or p) at its start, s writes q at its
// start; each step's goal is its own flag.
const char* const kSteps =
    "fluent boolean p := true;\nfluent boolean q := false;\nfluent boolean g := false;\n"
    "action w() { duration := 1; [end] q := true; };\n"
    "action r() { duration := 1; [start] p or q; [end] g := true; };\n"
    "action rp() { duration := 1; [start] p; };\n"
    "action s() { duration := 1; [start] q := false; };\n"
    "action over() { duration := 2; (start, end) q; };\n"
    "action closed() { duration := 1; [start, end] p or not q; };\n"
    "constant boolean c := true;\n"
    "action rc() { duration := 1; [start] c or q; [end] g := true; };\n"
    "goal [end] g;\n";

const char* const kWriteAndDisjunction =
    "[end] (q := true) of step w() at time 0 writes q at time 1, and [start] (p or q) of step r() at time 1 "
    "reads it at time 1: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!";

TEST(ValidatorInterference, StepsThatTouchOneFluentLieEpsilonApart) {
    const InterferenceCase cases[] = {
        {"a write and a read inside a disjunction at one instant", kSteps, "0: w() [1]\n1: r() [1]\n",
         kWriteAndDisjunction},
        // The constant decides the condition, which still names q.
        {"a write and a read beside a constant at one instant", kSteps, "0: w() [1]\n1: rc() [1]\n",
         "[end] (q := true) of step w() at time 0 writes q at time 1, and [start] (c or q) of step rc() at time 1 "
         "reads it at time 1: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
        {"closer than epsilon", kSteps, "0: w() [1]\n1.005: r() [1]\n",
         "[end] (q := true) of step w() at time 0 writes q at time 1, and [start] (p or q) of step r() at time "
         "201/200 reads it at time 201/200: interfering happenings of different steps lie at least plan-epsilon "
         "(1/100) apart!"},
        {"epsilon apart", kSteps, "0: w() [1]\n1.01: r() [1]\n", ""},
        {"the read before the write", kSteps, "0.99: r() [1]\n0: w() [1]\n", ""},
        {"two writes closer than epsilon", kSteps, "0: w() [1]\n1.005: s() [1]\n2: r() [1]\n",
         "[end] (q := true) of step w() at time 0 writes q at time 1, and [start] (q := false) of step s() at time "
         "201/200 writes it at time 201/200: interfering happenings of different steps lie at least plan-epsilon "
         "(1/100) apart!"},
        {"a step that touches nothing of the write", kSteps, "0: w() [1]\n1: rp() [1]\n2: r() [1]\n", ""},
        {"two reads", kSteps, "0: r() [1]\n0: rp() [1]\n", ""},
        {"a write at an end its interval leaves out", kSteps, "0: w() [1]\n1: over() [2]\n1.01: r() [1]\n", ""},
        {"a write at an end its interval keeps", kSteps, "0: closed() [1]\n0: w() [1]\n1.01: r() [1]\n",
         "[end] (q := true) of step w() at time 0 writes q at time 1, and [all] (p or (not q)) of step closed() at "
         "time 0 reads it at time 1: interfering happenings of different steps lie at least plan-epsilon (1/100) "
         "apart!"},
    };
    expect_verdicts(std::begin(cases), std::end(cases));
}

TEST(ValidatorInterference, EpsilonIsThePlanEpsilonOption) {
    const InterferenceCase cases[] = {
        {"0.005 apart", kSteps, "0: w() [1]\n1.005: r() [1]\n", ""},
        {"0.0005 apart", kSteps, "0: w() [1]\n1.0005: r() [1]\n",
         "[end] (q := true) of step w() at time 0 writes q at time 1, and [start] (p or q) of step r() at time "
         "2001/2000 reads it at time 2001/2000: interfering happenings of different steps lie at least "
         "plan-epsilon (1/1000) apart!"},
    };
    expect_verdicts(std::begin(cases), std::end(cases), "0.001");
}

// One step's own happenings meet as its duration puts them.
TEST(ValidatorInterference, AStepsOwnHappeningsMayMeet) {
    const InterferenceCase cases[] = {
        {"its own write and read at one instant",
         "fluent boolean q := false;\nfluent boolean g := false;\n"
         "action a() { duration := 1; [start] q := true; [start] not q; [start + 0.001] q; [end] g := true; };\n"
         "goal [end] g;\n",
         "0: a() [1]\n", ""},
    };
    expect_verdicts(std::begin(cases), std::end(cases));
}

// The problem's timed effects after 0 are another owner's happenings; those
// at or before 0 come before every step.
TEST(ValidatorInterference, TheProblemsTimedEffectsAfterZero) {
    const char* const timed =
        "fluent boolean q := false;\nfluent boolean h := false;\nfluent boolean g := false;\n"
        "[2] q := true;\n[-1] h := true;\n"
        "action a() { duration := 1; [start] not q; [end] g := true; };\n"
        "action b() { duration := 1; [start] h; [end] g := true; };\n"
        "goal [end] g;\n";
    const InterferenceCase cases[] = {
        {"a read at the timed write", timed, "2: a() [1]\n",
         "[start] (not q) of step a() at time 2 reads q at time 2, and [2] (q := true) of the problem writes it at "
         "time 2: interfering happenings of different steps lie at least plan-epsilon (1/100) apart!"},
        {"a read epsilon before it", timed, "1.99: a() [1]\n", ""},
        {"a read at 0 after a timed write before 0", timed, "0: b() [1]\n", ""},
    };
    // A read is named second when it comes later in the sweep: both lie at
    // one instant, and the failure names the writer first.
    for (const auto& c : cases) {
        Environment env;
        auto problem = parse_anml(env, c.problem);
        std::string reason;
        const bool valid = TTValidator(env, problem).check_validity(read_plan(env, problem, c.plan), &reason);
        EXPECT_EQ(valid, std::string(c.reason).empty()) << c.what << ": " << reason;
        if (!valid) {
            EXPECT_NE(reason.find("[2] (q := true) of the problem writes q at time 2"), std::string::npos) << reason;
            EXPECT_NE(reason.find("[start] (not q) of step a() at time 2 reads it at time 2"), std::string::npos)
                << reason;
        }
    }
}

// A fluent read through a constant is the fluent the constant names; one
// read through a fluent argument may be any of its fluent.
TEST(ValidatorInterference, AFluentNamedThroughAnotherName) {
    const char* const names =
        "type L;\ninstance L l1, l2;\nconstant L c := l2;\nfluent L pos := l2;\n"
        "fluent boolean seen(L x) := false;\nfluent boolean g := false;\n"
        "action mark() { duration := 1; [end] seen(c) := true; };\n"
        "action markpos() { duration := 1; [end] seen(pos) := true; };\n"
        "action look() { duration := 1; [start] not seen(l2); [end] g := true; };\n"
        "action other() { duration := 1; [start] not seen(l1); [end] g := true; };\n"
        "goal [end] g;\n";
    const InterferenceCase cases[] = {
        {"through a constant", names, "0: mark() [1]\n1: look() [1]\n",
         "[end] (seen(c) := true) of step mark() at time 0 writes seen(l2) at time 1, and [start] (not seen(l2)) of "
         "step look() at time 1 reads it at time 1: interfering happenings of different steps lie at least "
         "plan-epsilon (1/100) apart!"},
        {"another reference of the fluent", names, "0: mark() [1]\n1: other() [1]\n", ""},
        {"through a fluent argument, the reference it holds", names, "0: markpos() [1]\n1: look() [1]\n",
         "[end] (seen(pos) := true) of step markpos() at time 0 writes seen(pos) at time 1, and [start] (not "
         "seen(l2)) of step look() at time 1 reads it at time 1: interfering happenings of different steps lie "
         "at least plan-epsilon (1/100) apart!"},
        {"through a fluent argument, another reference", names, "0: markpos() [1]\n1: other() [1]\n",
         "[end] (seen(pos) := true) of step markpos() at time 0 writes seen(pos) at time 1, and [start] (not "
         "seen(l1)) of step other() at time 1 reads it at time 1: interfering happenings of different steps lie "
         "at least plan-epsilon (1/100) apart!"},
    };
    expect_verdicts(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace ruvel
