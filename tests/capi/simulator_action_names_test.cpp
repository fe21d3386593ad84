// Which action each index of ruvel_do_step opens: the simulator's count of
// actions, whatever parts its state vector has, and the caller's name of
// the action behind each index.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// A rover drives along two-way roads between three places and samples them.
const char* const kSamplingRover =
    "type Location;\n"
    "instance Location base, hill, crater;\n"
    "fluent Location rover_at := base;\n"
    "fluent boolean sampled(Location l);\n"
    "fluent boolean road(Location from, Location to);\n"
    "[start] {\n"
    "    road(base, base) := false; road(hill, hill) := false; road(crater, crater) := false;\n"
    "    road(base, hill) := true; road(hill, base) := true; road(hill, crater) := true;\n"
    "    road(crater, hill) := true; road(base, crater) := false; road(crater, base) := false;\n"
    "    sampled(base) := false; sampled(hill) := false; sampled(crater) := false;\n"
    "};\n"
    "action drive(Location from, Location to) { duration := 10; [start] rover_at == from;\n"
    "    [start] road(from, to); [end] rover_at := to; };\n"
    "action take_sample(Location l) { duration := 4; [all] rover_at == l; [end] sampled(l) := true; };\n"
    "goal [end] sampled(crater);\n";

class SimulatorActionNames : public CapiTest {
protected:
    // A simulator with the fluents part only (`parts` 0), whose actions part
    // would tell the number of actions, or with every part (`parts` 1).
    ruvel_simulator simulator(const std::string& anml, int parts = 0) {
        ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", anml).c_str()));
        EXPECT_FALSE(ruvel_problem_is_error(p)) << last_error();
        const int s = parts;
        ruvel_simulator sim = keep(ruvel_new_simulator(env, p, 10, 1, s, s, s, s, s, s, s, s, s, 10));
        EXPECT_FALSE(ruvel_simulator_is_error(sim)) << last_error();
        return sim;
    }
    // The name of every index, in index order.
    std::vector<std::string> names(ruvel_simulator sim) {
        std::vector<std::string> result;
        const int count = ruvel_simulator_action_count(sim);
        for (int i = 0; i < count; ++i) {
            char* name = ruvel_simulator_action_name(sim, static_cast<unsigned int>(i));
            EXPECT_NE(name, nullptr) << last_error();
            result.push_back(name != nullptr ? name : "");
            std::free(name);
        }
        return result;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    TempDir dir;
};

TEST_F(SimulatorActionNames, EachIndexNamesTheActionItOpens) {
    ruvel_simulator sim = simulator(kSamplingRover);
    ASSERT_EQ(ruvel_get_action_number(sim), 0);
    const std::vector<std::string> all = names(sim);
    // Roads that do not exist leave their drives out of the ground actions.
    EXPECT_EQ(sorted(all), (std::vector<std::string>{"drive(base, hill)", "drive(crater, hill)", "drive(hill, base)",
                                                     "drive(hill, crater)", "take_sample(base)",
                                                     "take_sample(crater)", "take_sample(hill)"}));
    // The index named drive(base, hill) is the one step from the start that
    // runs: opening it leaves that index, and only it, running.
    ruvel_state s0 = keep(ruvel_get_initial_state(sim));
    ASSERT_FALSE(ruvel_state_is_error(s0)) << last_error();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]);
        const bool applicable = all[i] == "drive(base, hill)" || all[i] == "take_sample(base)";
        ruvel_reset_error_message();
        ruvel_state next = keep(ruvel_do_step(sim, s0, static_cast<unsigned int>(i), 0));
        EXPECT_EQ(ruvel_state_is_error(next), applicable ? 0 : 1);
        EXPECT_EQ(last_error(), "");
        if (!applicable) continue;
        for (std::size_t j = 0; j < all.size(); ++j)
            EXPECT_EQ(ruvel_simulation_is_action_running(sim, next, static_cast<unsigned int>(j)), j == i ? 1 : 0);
    }
}

TEST_F(SimulatorActionNames, TheCountAgreesWithThePartsThatListTheActions) {
    ruvel_simulator sim = simulator(kSamplingRover, 1);
    EXPECT_EQ(ruvel_simulator_action_count(sim), 7);
    EXPECT_EQ(ruvel_get_action_number(sim), 7 + 1);
    EXPECT_EQ(ruvel_get_is_applicable_number(sim), 7);
    // The index after the actions is the first pending group: the goal.
    ruvel_state s0 = keep(ruvel_get_initial_state(sim));
    ruvel_reset_error_message();
    EXPECT_TRUE(ruvel_state_is_error(ruvel_do_step(sim, s0, 7, 0)));
    EXPECT_EQ(last_error(), "");
}

TEST_F(SimulatorActionNames, IndexesPastTheActionsHaveNoName) {
    ruvel_simulator sim = simulator(kSamplingRover);
    ruvel_reset_error_message();
    EXPECT_EQ(ruvel_simulator_action_name(sim, 7), nullptr);
    EXPECT_EQ(last_error(), "vector::_M_range_check: __n (which is 7) >= this->size() (which is 7)");
}

TEST_F(SimulatorActionNames, VariantsShareTheirActionsNameAndAddedActionsKeepTheirOwn) {
    struct Case {
        const char* name;
        std::string anml;
        std::vector<std::string> expected;  // sorted
    };
    const Case cases[] = {
        {"no arguments",
         "fluent boolean p := false;\naction a() { duration := 1; [start] p := true; };\ngoal [end] p;\n",
         {"a()"}},
        {"variants by duration",
         // Below 7 the end - 2 check comes before start + 5, above after it:
         // the planner splits move at 5 and 7.
         "fluent boolean p := true;\nfluent boolean q := true;\nfluent boolean r := true;\n"
         "fluent boolean done := false;\n"
         "action move() { duration >= 5; duration <= 10; [start] p; [start + 5] q; [end - 2] r;\n"
         "    [end] done := true; };\n"
         "action spoil() { duration := 1; [end] p := false; [end] q := false; [end] r := false; };\n"
         "goal [end] done;\n",
         {"move()", "move()", "move()", "move()", "spoil()"}},
        {"contains conditions",
         "type Robot;\ninstance Robot r1, r2;\nfluent boolean lit := false;\n"
         "fluent boolean seen(Robot r) := false;\n"
         "action light() { duration := 1; [end] lit := true; };\n"
         "action look(Robot r) { duration := 10; [start, end] contains lit; [end] seen(r) := true; };\n"
         "goal [end] seen(r1);\n",
         {"__contains_action_0", "__contains_action_1", "light()", "look(r1)", "look(r2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ruvel_simulator sim = simulator(c.anml);
        EXPECT_EQ(sorted(names(sim)), c.expected);
    }
}

}  // namespace
}  // namespace capi_test
