// Training memory gathered by the simulator: the recording search, the
// replay of given states and the run on the SMT planner's plan.
#include <sstream>

#include "core/errors.h"
#include "core/log.h"
#include "log_capture.h"
#include "planners/rl/rl_fixture.h"

namespace ruvel::testing {
namespace {

using RLMemory = RLTest;

// One action makes the goal true at its start; the state vector is the
// single fluent p.
const std::string one_action =
    "fluent boolean p := false;\n"
    "action a() { duration := 1; [start] p := true; };\n"
    "goal [end] p;\n";

Parts fluent_parts_only() {
    Parts p;
    p.fluents = true;
    return p;
}

TEST_F(RLMemory, RecordingRunWritesGoalMemoryThenOtherMemory) {
    struct Case {
        const char* what;
        std::string problem;
        Parts parts;
        std::size_t max_pops;
        std::size_t max_goals;
        std::string text;
    };
    const Case cases[] = {
        // s0 opens a (s1); s1 applies p := true (s2); s2 reaches the goal and
        // opens a again (s3). s2 is the goal parent, s1 its ancestor; the run
        // stops when it pops s3. The initial state's sample has no path node
        // and stays out of the goal memory.
        {"one goal", one_action, fluent_parts_only(), 0, 1,
         "[1];1:[1];0:[1];\n[0];0:[1];\n|[0];0:[0];\n[0];0:[1];\n"},
        {"no goal wanted", one_action, fluent_parts_only(), 0, 0, "|"},
        {"one pop", one_action, fluent_parts_only(), 1, 5, "|"},
        {"no initial state", "fluent boolean p := false;\n[start] p;\n", fluent_parts_only(), 0, 1, "|"},
        // The initial state is the goal parent: its sample alone.
        {"initial goal parent", "fluent boolean p := true;\ngoal [end] p;\n", fluent_parts_only(), 0, 1, "[1];1:[1];\n|"},
        // Every part off: empty vectors.
        {"all parts off", "fluent boolean p := true;\ngoal [end] p;\n", Parts{}, 0, 1, "[];1:None;\n|"},
    };
    for (const Case& c : cases) {
        auto sim = make(c.problem, c.parts);
        EXPECT_EQ(sim->dump_memory_from_a_ftp_run(c.max_pops, c.max_goals), c.text) << c.what;
    }
}

TEST_F(RLMemory, ADeadEndInitialStateGivesEmptyMemories) {
    env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd"});
    // Nothing makes q true: the additive heuristic calls s0 a dead end.
    auto sim = make(one_action + "fluent boolean q := false;\ngoal [end] q;\n", fluent_parts_only());
    EXPECT_EQ(sim->dump_memory_from_a_ftp_run(0, 1), "|");
}

TEST_F(RLMemory, ReplayRecordsEveryMoveBeforeEachEventOfThePath) {
    auto sim = make(one_action, fluent_parts_only());
    auto s0 = sim->initial_state();
    auto s1 = sim->step(s0, 0, false);
    auto s2 = sim->step(s1, 0, false);
    ASSERT_TRUE(s2);
    env.configuration.set_value("simultaneity", true);
    tp::ftp::TrainingMemory memory = sim->get_memory({new tp::ftp::SearchState<double>(*s2)});
    EXPECT_TRUE(env.configuration.get_boolean_value("simultaneity")) << "restored";
    std::ostringstream out;
    sim->dump_memory(out, memory);
    // Before the start of a: the end goal cannot be checked (-1), a opens.
    // Before its effect: the goal still fails, a's effect applies, a cannot
    // open again.
    EXPECT_EQ(out.str(), "[0];-1:None;0:[0];\n[0];-1:None;0:[1];-1:None;\n");

    env.configuration.set_value("simultaneity", false);
    EXPECT_TRUE(sim->get_memory({new tp::ftp::SearchState<double>(*s0)}).empty()) << "an empty path";
    EXPECT_FALSE(env.configuration.get_boolean_value("simultaneity"));
}

TEST_F(RLMemory, ReplayThatCannotContinueIsAnError) {
    auto sim = make(one_action, fluent_parts_only());
    auto s1 = sim->step(sim->initial_state(), 0, false);
    auto odd = new tp::ftp::SearchState<double>(*s1);
    // No move of a state ever applies the end of the plan.
    odd->add_to_path(tp::ftp::EventInstance(sim->end_plan_event, 0));
    env.configuration.set_value("simultaneity", true);
    try {
        sim->get_memory({odd});
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_NE(std::string(e.what()).find("found no move applying the event (END_PLAN)"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(env.configuration.get_boolean_value("simultaneity"));
}

TEST_F(RLMemory, SmtRunRestoresTheHorizonAndTheLog) {
    LogCapture capture(DEBUG);
    std::ostream* const stream = Log::stream_;
    env.configuration.set_value("smt-max-horizon", 100L);
    auto check_restored = [&](const char* what) {
        EXPECT_EQ(env.configuration.get_integer_value("smt-max-horizon"), 100) << what;
        EXPECT_EQ(Log::stream_, stream) << what;
        EXPECT_EQ(Log::reporting_level_, DEBUG) << what;
    };
    // Two actions are needed: no plan below horizon 2.
    auto unsolvable = make(
        "fluent boolean p := false;\nfluent boolean q := false;\n"
        "action a() { duration := 1; [start] p := true; };\n"
        "action b() { duration := 1; [start] p; [end] q := true; };\ngoal [end] q;\n",
        fluent_parts_only());
    EXPECT_EQ(unsolvable->dump_memory_from_a_smt_run(2), "");
    check_restored("no plan");
    // A plan is found, but the chain's free-variable compiler cannot carry
    // it forward.
    auto solvable = make(one_action, fluent_parts_only());
    try {
        solvable->dump_memory_from_a_smt_run(5);
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "InternalError: Not supported!");
    }
    check_restored("plan");
}

}  // namespace
}  // namespace ruvel::testing
