// The learned heuristic: its value formula, its set-up by the simulator and
// a search guided by the shipped value network.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/errors.h"
#include "heuristics/additive_heuristic.h"
#include "planners/plan_replay.h"
#include "planners/rl/rl_fixture.h"
#include "planners/tp/rl_heuristic.h"

namespace ruvel::testing {
namespace {

using tp::RLHeuristic;

// The numbers expected below are worked out from the weights in this file, so they change with it.
const std::string shipped_model = std::string(RUVEL_SOURCE_DIR) + "/tests/planners/rl/value_network.json";

// Three Boolean fluents and only the fluents part: state vectors of length 3,
// the input of the shipped model.
const std::string three_fluents =
    "fluent boolean p := false;\nfluent boolean q := false;\nfluent boolean r := false;\n"
    "action set_p() { duration := 1; [start] p := true; };\n"
    "action set_q() { duration := 1; [start] q := true; };\n"
    "action set_r() { duration := 1; [start] r := true; };\n"
    "goal [end] p and q and r;\n";

// The other parts stay false, which leaves one value per Boolean fluent. Turning on a further part
// lengthens the vector, and the shipped model no longer fits.
Parts fluents_only() {
    Parts p;
    p.fluents = true;
    return p;
}

// A model file of one linear unit over `inputs` inputs, weights all 1 and
// bias 0, removed when the test ends.
class ModelFile {
public:
    // With these weights the output is the sum of the inputs, so a test can predict it for any
    // length. The file name depends on the number of inputs alone, so two objects alive at the
    // same time need different sizes.
    explicit ModelFile(std::size_t inputs) : path_(::testing::TempDir() + "rl_model_" + std::to_string(inputs) + ".json") {
        std::ostringstream weights;
        // The separator goes in front of all but the first weight, since JSON allows no trailing
        // comma.
        for (std::size_t i = 0; i < inputs; ++i) weights << (i ? ", " : "") << "1.0";
        std::ofstream(path_) << R"({"architecture": {"class_name": "Sequential", "config": {"layers": [)"
                             << R"({"class_name": "Dense", "config": {"name": "d", "units": 1, )"
                             << R"("batch_input_shape": [null, )" << inputs << "]}}]}},"
                             << R"("trainable_params": {"d": {"weights": [)" << weights.str()
                             << R"(], "bias": [0.0]}}})";
    }
    ~ModelFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A positive output is read as gamma to the power of the distance, so the distance is log(output)
// / log(gamma), held between 0 and 1200: 0.5 gives 0.6931 / 0.01005 = 68.97, and 1e-10 would give
// about 2291 and is cut to 1200. A negative output lands above that range, at 2400 minus the
// distance of its absolute value: -0.5 gives 2400 - 68.97 = 2331.03. A lower output thus does not
// get a better value.
TEST(RLHeuristicValue, DistanceModeReadsTheOutputAsADiscountedDistance) {
    struct Case {
        float output;
        double expected;
    };
    const Case cases[] = {
        {0.5f, 68.96756393652842},  {0.25f, 137.93512787305684}, {1.2f, 0},   {1.0f, 0},
        {0.0f, 1200},               {1e-10f, 1200},               {-0.5f, 2331.032436063472},
        {-1.0f, 2400},              {-3.0f, 2400},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(RLHeuristic::value_of_output(c.output, false, 0.99, 1200), c.expected, 1e-9) << c.output;
    }
    // In value mode the result is 2 - output: 2 - 0.5 = 1.5 and 2 - 3 = -1.
    EXPECT_EQ(RLHeuristic::value_of_output(0.5f, true, 0.99, 1200), 1.5);
    EXPECT_EQ(RLHeuristic::value_of_output(3.0f, true, 0.99, 1200), -1.0) << "a dead end for the planner";
}

// A network may overflow even with finite weights; the search still gets a
// finite value that is no dead end, the worst one for a NaN.
TEST(RLHeuristicValue, NonFiniteOutputsGiveFiniteValues) {
    // Held as a double, so that 2 + top stays finite. An infinite output counts as the largest
    // float of its sign, and NaN is treated like negative infinity. In distance mode the same
    // outputs fall on the ends of the range, 0 and 2400.
    const double top = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float output;
        bool value_mode;
        double expected;
    };
    const Case cases[] = {
        {inf, true, 2 - top}, {-inf, true, 2 + top}, {nan, true, 2 + top},
        {inf, false, 0},      {-inf, false, 2400},   {nan, false, 2400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RLHeuristic::value_of_output(c.output, c.value_mode, 0.99, 1200), c.expected)
            << c.output << (c.value_mode ? " value" : " distance");
    }
}

using RLLearnedHeuristic = RLTest;

TEST_F(RLLearnedHeuristic, GammaMustLieStrictlyBetweenZeroAndOne) {
    auto sim = make(three_fluents, fluents_only());
    ::testing::internal::CaptureStdout();
    // Both ends of the interval are tried as well as values outside it. Building the heuristic
    // prints the loading report, hence the capture around it; googletest allows one capture of
    // stdout at a time, so each must be fetched before the next begins.
    for (double gamma : {0.0, 1.0, 1.5, -0.2}) {
        env.configuration.set_value("rlftp-gamma", gamma);
        // Gamma is checked in value mode too, although 2 - output makes no use of it.
        for (bool value_mode : {true, false}) {
            EXPECT_THROW(RLHeuristic(env, *sim, shipped_model, value_mode), InvalidParameterError) << gamma;
        }
    }
    // The same model and simulator work with a valid gamma, so the refusals above were due to
    // gamma.
    env.configuration.set_value("rlftp-gamma", 0.5);
    EXPECT_NO_THROW(RLHeuristic(env, *sim, shipped_model, false));
    ::testing::internal::GetCapturedStdout();
}

TEST_F(RLLearnedHeuristic, ModelMustTakeTheStateVector) {
    Parts p = fluents_only();
    // Adds one value to the three fluents, while the shipped model takes three inputs. The
    // mismatch must be found on construction, before a state is valued.
    p.heuristic = true;  // four values
    auto sim = make(three_fluents, p);
    ::testing::internal::CaptureStdout();
    try {
        RLHeuristic(env, *sim, shipped_model, true);
        FAIL();
    } catch (const InvalidParameterError& e) {
        EXPECT_NE(std::string(e.what()).find("the simulator's state vector has 4 values"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(RLHeuristic(env, *sim, shipped_model + ".missing", true), InvalidParameterError);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(RLLearnedHeuristic, ValuesAStateThroughTheNetwork) {
    auto sim = make(three_fluents, fluents_only());
    ::testing::internal::CaptureStdout();
    RLHeuristic value(env, *sim, shipped_model, true);
    // Fetched here because the report is checked, and because the second heuristic below needs a
    // capture of its own.
    const std::string messages = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(messages.find("Running test 2 of 2"), std::string::npos) << messages;
    ::testing::internal::CaptureStdout();
    RLHeuristic distance(env, *sim, shipped_model, false);
    ::testing::internal::GetCapturedStdout();
    // All fluents false: hidden relu(0.1, -0.5) = (0.1, 0), output 0.05 + 0.25.
    auto s0 = sim->initial_state();
    // The first value is 2 - 0.3 = 1.7, the second log(0.3) / log(0.99), about 119.8. The
    // tolerance of the distance is wider because dividing by the small log(0.99) magnifies
    // rounding: an error of 1e-6 in the output moves the distance by about 3e-4.
    EXPECT_NEAR(value(*s0), 2 - 0.3, 1e-6);
    EXPECT_NEAR(distance(*s0), std::log(0.3) / std::log(0.99), 1e-3);
    // Set after both heuristics were built, so the distance one must look the weight up when
    // asked. The value one keeps 1.
    env.configuration.set_value("weight", 0.25);
    EXPECT_EQ(value.weight(), 1.0);
    EXPECT_EQ(distance.weight(), 0.25);
}

// When both learned names are given, one heuristic is added and the value mode wins. Without a
// model the learned names add nothing, and the other heuristics stay.
TEST_F(RLLearnedHeuristic, SetUpAddsOneLearnedHeuristicLast) {
    struct Case {
        std::vector<std::string> names;
        bool with_model;
        std::size_t count;
        bool additive_first;
        bool value_mode;  // of the learned heuristic, when there is one
        bool learned;
    };
    const Case cases[] = {
        {{"hadd", "rldistance"}, true, 2, true, false, true},
        {{"rldistance", "rlvalue"}, true, 1, false, true, true},
        {{"rlvalue"}, false, 0, false, false, false},
        {{"hadd", "rlvalue"}, false, 1, true, false, false},
    };
    // One simulator serves all cases. Asking for the initial state sets up its heuristics again
    // from the configuration, so the list must not grow from case to case: it goes from two
    // entries to one, to none and back to one.
    auto sim = make(three_fluents, fluents_only());
    for (const Case& c : cases) {
        env.configuration.set_value("ftp-heuristic", c.names);
        env.configuration.set_value("rlftp-model", c.with_model ? shipped_model : std::string());
        // Different from 1, so that the weight read back below tells the two modes apart.
        env.configuration.set_value("weight", 0.5);
        ::testing::internal::CaptureStdout();
        sim->initial_state();
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(sim->heuristics.size(), c.count) << c.names.front();
        if (c.additive_first) {
            EXPECT_TRUE(std::dynamic_pointer_cast<HAdd>(sim->heuristics.front()));
        }
        // The count is tested first because back() on an empty list is undefined.
        auto learned = c.count ? std::dynamic_pointer_cast<RLHeuristic>(sim->heuristics.back()) : nullptr;
        EXPECT_EQ(learned != nullptr, c.learned) << c.names.front();
        if (learned) {
            EXPECT_EQ(learned->weight(), c.value_mode ? 1.0 : 0.5);
        }
    }
}

TEST_F(RLLearnedHeuristic, ShippedModelGuidesASearch) {
    // Replaces the "blind" choice made by the fixture's constructor; it must be in place before
    // solve sets up the heuristics.
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"rlvalue"});
    env.configuration.set_value("rlftp-model", shipped_model);
    auto sim = make(three_fluents, fluents_only());
    ::testing::internal::CaptureStdout();
    auto plan = sim->solve();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(plan);
    // Each action sets one fluent and the goal needs three, so no shorter plan can work. The
    // replay then checks the plan apart from the search that found it.
    EXPECT_GE(plan->size(), 3u);
    const ReplayResult replay = replay_plan(env, problem, plan);
    EXPECT_TRUE(replay.ok()) << replay.error;
    ASSERT_EQ(sim->heuristics.size(), 1u);
    // A state is ordered by 2 - output; with every fluent true the hidden
    // units are relu(-0.4, 0.75) and the output 0.25 - 0.75.
    ::testing::internal::CaptureStdout();
    auto s = sim->initial_state();
    ::testing::internal::GetCapturedStdout();
    // Takes the simulator through the three actions by index, two steps for each, until every
    // fluent is true. The output is then -0.5, so the value is 2 + 0.5 = 2.5.
    for (std::size_t i = 0; i < 3; ++i) {
        s = sim->step(s, i, true);
        s = sim->step(s, i, true);
        ASSERT_TRUE(s);
    }
    EXPECT_NEAR(sim->heuristic_value(s), 2.5, 1e-6);
}

TEST_F(RLLearnedHeuristic, AModelOfTheRightSizeIsAcceptedForAnyPartSelection) {
    // The values follow the order of the fields in Parts; a field added there later would stay
    // false here until a value is added.
    Parts all{true, true, true, true, true, true, true, true, true, true};
    auto sim = make(three_fluents, all);
    // Built after the simulator, because the length of the state vector depends on the parts
    // chosen and is known only from it.
    ModelFile model(sim->get_state_size());
    ::testing::internal::CaptureStdout();
    RLHeuristic h(env, *sim, model.path(), true);
    ::testing::internal::GetCapturedStdout();
    auto s0 = sim->initial_state();
    double sum = 0;
    for (float x : sim->get_state_as_float_vec(s0)) sum += x;
    // With unit weights the output is the sum of the vector, so the match shows that the heuristic
    // feeds the network the same values that get_state_as_float_vec returns.
    EXPECT_NEAR(h(*s0), 2 - sum, 1e-4);
}

}  // namespace
}  // namespace ruvel::testing
