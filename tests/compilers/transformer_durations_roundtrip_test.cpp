// Times and durations through the transformers: times written as chains,
// windows that hold an instant at some durations only, a duration read from
// a constant with parameters, an uncertain duration. The output reads back,
// keeps the input's answer with every planner variant, and its plans map
// back; what a transformer cannot compile is refused naming why.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "compilers/roundtrip_support.h"
#include "core/errors.h"

namespace ruvel::testing {
namespace {

// p is given at end - 2 - 1, the instant 2 of a run of 5; b needs it.
const char* const kChainTime =
    "fluent boolean p := false;\nfluent boolean q := false;\nfluent boolean g := false;\n"
    "action a() { duration := 5; [end - 2 - 1] p := true; [start + 1 + 1 + 1] q := true; };\n"
    "action b() { duration := 1; [start] p and q; [end] g := true; };\n"
    "goal [end] g;\n";

// A chain outside the run: a never runs, and the goal needs it.
const char* const kChainOutside =
    "fluent boolean p := false;\n"
    "action a() { duration := 2; [start + 1 - 2] p := true; };\n"
    "goal [end] p;\n";

// A window that holds an instant from duration 2 on, and one from the end to
// the start that holds one up to duration 2.
const char* const kWindowNeedsADuration =
    "fluent boolean p := true;\nfluent boolean g := false;\n"
    "action z() { duration <= 3; [start + 1, end - 1] contains p; [end] g := true; };\n"
    "goal [end] g;\n";
const char* const kWindowFromTheEnd =
    "fluent boolean p := true;\nfluent boolean g := false;\n"
    "action z() { duration >= 0; [end - 1, start + 1] contains p; [end] g := true; };\n"
    "goal [end] g;\n";
// A window that holds no instant at the action's duration.
const char* const kEmptyWindow =
    "fluent boolean p := true;\nfluent boolean g := false;\n"
    "action z() { duration := 1; [start + 1, end - 1] contains p; [end] g := true; };\n"
    "goal [end] g;\n";

// The duration of a is dist(x), a constant with parameters.
const char* const kParameterDuration =
    "type L;\ninstance L l1, l2;\nconstant integer dist(L x);\n"
    "[start] dist(l1) := 2;\n[start] dist(l2) := 3;\n"
    "fluent boolean p := false;\nfluent boolean g := false;\n"
    "action a(L x) { duration := dist(x); [all] contains not p; [end] p := true; };\n"
    "action fin() { duration := 1; [start] p; [end] g := true; };\n"
    "goal [end] g;\n";

// An uncertain duration whose time points keep their order at every value.
const char* const kUncertainInOrder =
    "fluent boolean p := false;\nfluent boolean g := false;\n"
    "action a() { duration :in [2, 3]; [start + 1] p := true; };\n"
    "action fin() { duration := 1; [start] p; [end] g := true; };\n"
    "goal [end] g;\n";

const std::map<std::string, Answer> kNoPlanAnywhere = {
    {"ftp", Answer::NoPlan}, {"smt", Answer::NoPlan}, {"zavudod", Answer::NoPlan}, {"iw", Answer::NoPlan}};

// Read alike by every planner variant, input and output.
const RoundTripCase kEveryPlanner[] = {
    {"chain_time_partial_order", kChainTime, {"partial-order-compiler"}},
    {"chain_time_forward_planner_chain", kChainTime, kForwardPlannerChain},
    {"chain_outside_partial_order", kChainOutside, {"partial-order-compiler"}, nullptr, kNoPlanAnywhere},
    {"uncertain_in_order_partial_order", kUncertainInOrder, {"partial-order-compiler"}},
};

// Outputs whose steps must overlap (the cut actions of the intermediate
// effects compiler), and inputs with windows between two anchors, which the
// simple planner and iterated width, running each step alone, do not read:
// the forward and SMT planners with every option.
const RoundTripCase kOverlappingPlanners[] = {
    {"chain_time_intermediate_effects", kChainTime, {"intermediate-effects-compiler"}},
    {"chain_time_pddl_writer_chain", kChainTime, kPddlWriterChain},
    {"chain_outside_intermediate_effects", kChainOutside, {"intermediate-effects-compiler"}, nullptr, kNoPlanAnywhere},
    {"window_needs_a_duration_contains", kWindowNeedsADuration, {"contains-compiler"}},
    {"window_needs_a_duration_forward_planner_chain", kWindowNeedsADuration, kForwardPlannerChain},
    {"window_from_the_end_contains", kWindowFromTheEnd, {"contains-compiler"}},
    {"window_from_the_end_forward_planner_chain", kWindowFromTheEnd, kForwardPlannerChain},
    {"empty_window_contains", kEmptyWindow, {"contains-compiler"}, nullptr, kNoPlanAnywhere},
    {"empty_window_forward_planner_chain", kEmptyWindow, kForwardPlannerChain, nullptr, kNoPlanAnywhere},
    {"parameter_duration_contains", kParameterDuration, {"contains-compiler"}},
    {"parameter_duration_forward_planner_chain", kParameterDuration, kForwardPlannerChain},
};

// The variants whose name starts with one of `families`.
std::vector<std::string> variants_of(const std::vector<std::string>& families) {
    std::vector<std::string> names;
    for (const auto& v : planner_variants()) {
        const std::string name = v.name;
        for (const std::string& family : families)
            if (name.substr(0, name.find(' ')) == family) names.push_back(name);
    }
    return names;
}

class EveryPlannerRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};
class OverlappingPlannersRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EveryPlannerRoundTrip, OutputReadsBackAndHasTheInputsAnswer) {
    expect_output_reads_back_with_the_inputs_answer(GetParam(), variants_of({"ftp", "smt", "zavudod", "iw"}));
}
TEST_P(EveryPlannerRoundTrip, PlanOfTheOutputMapsBackToAPlanOfTheInput) {
    expect_plan_of_the_output_maps_back(GetParam());
}
TEST_P(OverlappingPlannersRoundTrip, OutputReadsBackAndHasTheInputsAnswer) {
    expect_output_reads_back_with_the_inputs_answer(GetParam(), variants_of({"ftp", "smt"}));
}
TEST_P(OverlappingPlannersRoundTrip, PlanOfTheOutputMapsBackToAPlanOfTheInput) {
    expect_plan_of_the_output_maps_back(GetParam());
}

std::string case_name(const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Durations, EveryPlannerRoundTrip, ::testing::ValuesIn(kEveryPlanner), case_name);
INSTANTIATE_TEST_SUITE_P(Durations, OverlappingPlannersRoundTrip, ::testing::ValuesIn(kOverlappingPlanners),
                         case_name);

// The compilers that split an action by its duration do not split one whose
// duration the plan does not choose, and say so.
TEST(DurationsTransformers, AnUncertainDurationIsNotSplit) {
    const char* const problem =
        "fluent boolean p := false;\nfluent boolean q := false;\nfluent boolean g := false;\n"
        "action a() { duration :in [2, 3]; [start + 1] p := true; [end - 1] q := true; };\n"
        "action fin() { duration := 1; [start] p and q; [end] g := true; };\n"
        "goal [end] g;\n";
    Environment env;
    const std::string error = error_text(
        [&] { model::apply_transformers(env, {"partial-order-compiler"}, parse_anml(env, problem)); });
    EXPECT_NE(error.find("InternalError: The partial order compiler cannot split action 'a' by its duration, which "
                         "is uncertain; compile the uncertainty away first"),
              std::string::npos)
        << error;
}

// The contains compiler states the duration a window needs once, and none
// where the action's constraints already keep the window holding an
// instant. Where a window holds one instant at the least (or greatest)
// duration it allows, and the action may run longer (shorter), a variant z0
// runs for that duration and the action keeps to the others.
TEST(DurationsTransformers, TheContainsCompilerStatesTheDurationAWindowNeeds) {
    struct Case {
        const char* action;
        const char* stated;   // "" for none
        const char* variant;  // the duration of z0, "" for no variant
    };
    const Case cases[] = {
        {"duration <= 3; [start + 1, end - 1] contains p;", "(duration > 2)", "(duration := 2)"},
        {"duration <= 3; (start + 1, end - 1) contains p; [start + 1, end - 1] contains q;", "(duration > 2)", ""},
        {"duration <= 3; (start, end) contains p;", "(duration > 0)", ""},
        {"[end - 1, start + 1] contains p;", "(duration < 2)", "(duration := 2)"},
        {"(end - 1, start + 1] contains p;", "(duration < 2)", ""},
        {"duration := 3; [start + 1, end - 1] contains p;", "", ""},
        {"duration > 2; (start + 1, end - 1) contains p;", "", ""},
        {"duration <= 2; [end - 1, start + 1] contains p;", "(duration < 2)", "(duration := 2)"},
        {"duration >= 2; duration <= 2; [start + 1, end - 1] contains p;", "", ""},
        // At duration 0 the action's start and end are one instant: it is
        // left as it was, without a variant.
        {"[all] contains p;", "", ""},
        {"duration := d; (all) contains p;", "(duration > 0)", ""},
    };
    auto durations = [](const std::vector<std::string>& statements, const std::vector<std::string>& before) {
        std::vector<std::string> out;
        for (const std::string& s : statements)
            if (s.rfind("(duration", 0) == 0 && std::find(before.begin(), before.end(), s) == before.end())
                out.push_back(s);
        return out;
    };
    auto one_or_none = [](const char* text) {
        return std::string(text).empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
    };
    for (const Case& c : cases) {
        Environment env;
        auto input = parse_anml(env, std::string("fluent boolean p := true;\nfluent boolean q := true;\n"
                                                 "fluent integer d := 2;\naction z() { ") +
                                         c.action + " };\n");
        const std::vector<std::string> before = printed_statements(*input->actions.at("z"));
        auto output = model::apply_transformers(env, {"contains-compiler"}, input);
        EXPECT_EQ(durations(printed_statements(*output->actions.at("z")), before), one_or_none(c.stated)) << c.action;
        auto variant = output->actions.find("z0");
        EXPECT_EQ(variant == output->actions.end() ? std::vector<std::string>{}
                                                   : durations(printed_statements(*variant->second), {}),
                  one_or_none(c.variant))
            << c.action;
    }
}

}  // namespace
}  // namespace ruvel::testing
