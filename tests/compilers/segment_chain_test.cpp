// The segments of a cut action follow one another as its statements do: a
// plan of the compiled problem in which a segment starts before the one
// before it ends is refused by the validator on the compiled problem, and
// the others map back to plans of the input that it accepts. What the
// intermediate effects compiler cannot cut is refused naming the action and
// the statement, and the uncertainty compiler used alone refuses what the
// planners refuse.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/transformer_factory.h"
#include "core/errors.h"
#include "export/pddl21.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/anml_test_support.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// a is cut at 2 into a_s [2], the clip a_c [0.03] and a_e [2]; b needs a's
// end effect at its start.
const char* const kOnePoint =
    "fluent boolean q := false;\n"
    "fluent boolean g := false;\n"
    "fluent boolean h := false;\n"
    "action a() { duration := 4; [start + 2] q := true; [end] g := true; };\n"
    "action b() { duration := 1; [start] g; [end] h := true; };\n"
    "goal [end] h;\n";

// Cut at 1 and 3: a_s [1], a_c, a_e [2], a_c1, a_e1 [1].
const char* const kTwoPoints =
    "fluent boolean q := false;\n"
    "fluent boolean r := false;\n"
    "fluent boolean g := false;\n"
    "fluent boolean h := false;\n"
    "action a() { duration := 4; [start + 1] q := true; [start + 3] r := true; [end] g := true; };\n"
    "action b() { duration := 1; [start] g; [end] h := true; };\n"
    "goal [end] h;\n";

// A duration bounded, not assigned: the last segment a_e lasts 1 to 3 and a
// plan maps back with 2 and its duration.
const char* const kBounded =
    "fluent boolean q := false;\n"
    "fluent boolean g := false;\n"
    "fluent boolean h := false;\n"
    "action a() { duration >= 3; duration <= 5; [start + 2] q := true; [end] g := true; };\n"
    "action b() { duration := 1; [start] g; [end] h := true; };\n"
    "goal [end] h;\n";

struct ChainPlanCase {
    const char* name;
    const char* problem;
    // A plan of the compiled problem, with "plan-epsilon" 0.01.
    const char* plan;
    // Whether the validator accepts it on the compiled problem; a plan it
    // accepts must map back to one it accepts on the input.
    bool valid;
};

void PrintTo(const ChainPlanCase& c, std::ostream* out) { *out << c.name; }

class SegmentChainPlans : public ::testing::TestWithParam<ChainPlanCase> {};

TEST_P(SegmentChainPlans, SegmentsFollowOneAnother) {
    const ChainPlanCase& c = GetParam();
    Environment env;
    env.configuration.set_value("rational-precision", true);
    auto input = parse_anml(env, c.problem);
    std::vector<std::shared_ptr<model::BasicTransformer>> chain;
    auto compiled = model::apply_transformers(env, {"intermediate-effects-compiler"}, input, &chain);
    auto plan = read_plan(env, compiled, c.plan);
    std::string reason;
    EXPECT_EQ(TTValidator(env, compiled).check_validity(plan, &reason), c.valid) << reason;
    if (!c.valid) return;
    auto mapped = as_time_triggered(chain.back()->map_back(plan));
    std::ostringstream text;
    mapped->print(text);
    EXPECT_TRUE(TTValidator(env, input).check_validity(mapped, &reason)) << reason << "\n" << text.str();
}

const std::vector<ChainPlanCase> kChainPlans = {
    // The chain would end 0.005 before a's end: b would start before a ends
    // (0: a() [4], 3.995: b() [1] on the input).
    {"next_segment_starts_before_its_segment_ends", kOnePoint,
     "0: a_s() [2]\n1.99: a_c() [0.03]\n1.995: a_e() [2]\n3.996: b() [1]\n", false},
    // Meeting exactly, the segments' happenings interfere: PDDL 2.1 keeps
    // them plan-epsilon apart, as the planners place them.
    {"next_segment_starts_as_its_segment_ends", kOnePoint,
     "0: a_s() [2]\n1.99: a_c() [0.03]\n2: a_e() [2]\n4.01: b() [1]\n", false},
    // As the planners place them, interfering happenings epsilon apart.
    {"next_segment_starts_epsilon_later", kOnePoint,
     "0: a_s() [2]\n1.99: a_c() [0.03]\n2.01: a_e() [2]\n4.02: b() [1]\n", true},
    {"segment_ends_without_its_next_segment", kOnePoint, "0: a_s() [2]\n1.99: a_c() [0.03]\n", false},
    {"clip_starts_after_its_segment_ends", kOnePoint, "0: a_s() [2]\n2: a_c() [0.03]\n2.01: a_e() [2]\n", false},
    {"second_point_overlapped", kTwoPoints,
     "0: a_s() [1]\n0.99: a_c() [0.03]\n1.01: a_e() [2]\n3: a_c1() [0.03]\n3.005: a_e1() [1]\n4.006: b() [1]\n",
     false},
    {"both_points_in_order", kTwoPoints,
     "0: a_s() [1]\n0.99: a_c() [0.03]\n1.01: a_e() [2]\n3: a_c1() [0.03]\n3.02: a_e1() [1]\n4.03: b() [1]\n",
     true},
    {"bounded_duration_overlapped", kBounded,
     "0: a_s() [2]\n1.99: a_c() [0.03]\n1.995: a_e() [1]\n2.996: b() [1]\n", false},
    {"bounded_duration_in_order", kBounded, "0: a_s() [2]\n1.99: a_c() [0.03]\n2.01: a_e() [1]\n3.02: b() [1]\n",
     true},
};

INSTANTIATE_TEST_SUITE_P(IntermediateEffects, SegmentChainPlans, ::testing::ValuesIn(kChainPlans),
                         [](const ::testing::TestParamInfo<ChainPlanCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    const char* problem;
    std::vector<std::string> transformers;
    // The whole message; empty when the transformers accept the problem.
    std::string message;
    // Whether the PDDL writer refuses it with the same message.
    bool writer_too = false;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class CompilerRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CompilerRefusals, NameWhatTheyRefuse) {
    const RefusalCase& c = GetParam();
    Environment env;
    auto input = parse_anml(env, c.problem);
    std::string error;
    try {
        model::apply_transformers(env, c.transformers, input);
    } catch (const RuvelError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.message);
    if (!c.writer_too) return;
    std::string written;
    try {
        PddlPrinter printer(input, "d", "p");
    } catch (const RuvelError& e) {
        written = e.what();
    }
    EXPECT_EQ(written, c.message);
}

const std::vector<std::string> kCut = {"intermediate-effects-compiler"};
const std::vector<std::string> kUncertainty = {"temporal-uncertainty-compiler"};

const std::vector<RefusalCase> kRefusals = {
    {"effect_from_the_end_of_a_bounded_duration",
     "fluent boolean p := false; fluent boolean g := false;\n"
     "action a() { duration >= 2; duration <= 4; [end - 1] p := true; [end] g := true; };\ngoal [end] g and p;\n",
     kCut,
     "InternalError: The value of the point interval of an intermediate effect must be a constant! (in the "
     "statement [(end - 1)] (p := true) of the action a)",
     true},
    {"condition_from_the_end_of_a_bounded_duration",
     "fluent boolean p := true; fluent boolean g := false;\n"
     "action a() { duration >= 2; duration <= 4; [start + 1, end - 1] p; [end] g := true; };\ngoal [end] g;\n",
     kCut,
     "InternalError: The value of the bounds interval of an intermediate condition must be a constant! (in the "
     "statement [(start + 1), (end - 1)] p of the action a)",
     true},
    {"effect_from_the_end_of_an_action_with_a_parameter",
     "type Obj; instance Obj o1; fluent boolean at(Obj x);\n[start] at(o1) := false;\n"
     "action go(Obj x) { duration >= 2; [end - 1] at(x) := true; };\ngoal [end] at(o1);\n",
     kCut,
     "InternalError: The value of the point interval of an intermediate effect must be a constant! (in the "
     "statement [(end - 1)] (at(x) := true) of the action go)",
     true},
    {"effect_from_the_end_of_an_uncertain_duration_cut_alone",
     "fluent boolean p := false;\naction a() { duration :in [2, 4]; [end - 1] p := true; };\ngoal [end] p;\n", kCut,
     "InternalError: The value of the point interval of an intermediate effect must be a constant! (in the "
     "statement [(end - 1)] (p := true) of the action a)"},
    {"uncertain_end_effect_before_the_start_at_the_shortest_duration",
     "fluent boolean p := false; fluent boolean g := false;\n"
     "action a() { duration :in [1, 4]; [end - 3] p := true; [end] g := true; };\ngoal [end] g;\n",
     kUncertainty,
     "InternalError: Action a cannot run for every duration it may take: at duration 1, [(end - 3)] (p := true) "
     "falls before its start"},
    {"uncertain_start_effect_after_the_end_at_the_shortest_duration",
     "fluent boolean p := false;\naction a() { duration :in [1, 4]; [start + 2] p := true; };\ngoal [end] p;\n",
     kUncertainty,
     "InternalError: Action a cannot run for every duration it may take: at duration 1, [(start + 2)] (p := true) "
     "falls after its end"},
    // A write from the start inside the window falls after the end at the
    // shortest duration.
    {"uncertain_start_effect_inside_the_window",
     "fluent boolean p := false;\n"
     "action a() { duration :in [2, 4]; [start + 3] p := false; [end] p := true; };\ngoal [end] p;\n",
     kUncertainty,
     "InternalError: Action a cannot run for every duration it may take: at duration 2, [(start + 3)] (p := false) "
     "falls after its end"},
    {"uncertain_action_that_runs_at_every_duration",
     "fluent boolean p := false;\naction a() { duration :in [3, 4]; [end - 3] p := true; };\ngoal [end] p;\n",
     kUncertainty, ""},
    // Writes that meet at some duration make the action never run, with a
    // warning: no refusal.
    {"uncertain_writes_that_meet",
     "fluent integer n := 0;\n"
     "action a() { duration :in [1, 3]; [start + 1] n := 1; [end - 1] n := 2; };\ngoal [end] n == 2;\n",
     kUncertainty, ""},
};

INSTANTIATE_TEST_SUITE_P(Compilers, CompilerRefusals, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The validator keeps an action that cannot run for every duration it may
// take and names the step that runs it.
TEST(UncertaintyRefusal, ValidatorNamesTheStep) {
    Environment env;
    auto input = parse_anml(env,
                            "fluent boolean p := false; fluent boolean g := false;\n"
                            "action a() { duration :in [1, 4]; [end - 3] p := true; [end] g := true; };\n"
                            "goal [end] g;\n");
    std::string reason;
    EXPECT_FALSE(TTValidator(env, input).check_validity(read_plan(env, input, "0: a() [4]\n"), &reason));
    EXPECT_EQ(reason, "Step a() at time 0 cannot run: at duration 1, [(end - 3)] (p := true) falls before its start!");
}

}  // namespace
}  // namespace ruvel::testing
