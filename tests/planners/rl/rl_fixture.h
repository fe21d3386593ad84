// Simulators over small problems read from ANML text, with the parts of the
// state vector chosen by name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/environment.h"
#include "parsers/anml_test_support.h"
#include "planners/tp/ftp/rl_simulator.h"

namespace ruvel::testing {

struct Parts {
    bool fluents = false;
    bool actions = false;
    bool is_applicable = false;
    bool was_applied = false;
    bool will_be_applicable = false;
    bool constants = false;
    bool goals = false;
    bool tn = false;
    bool heuristic = false;
    bool makespan = false;
};

class RLTest : public ::testing::Test {
protected:
    using Simulator = tp::ftp::RLSimulator;
    using StatePtr = tp::ftp::StatePtr;

    RLTest() { env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"blind"}); }

    std::unique_ptr<Simulator> make(const std::string& anml, const Parts& p, std::size_t max_plan_size = 1200,
                                    std::size_t cache_size = 16) {
        problem = parse_anml(env, anml);
        return std::make_unique<Simulator>(env, problem, max_plan_size, p.fluents, p.actions,
                                           p.is_applicable, p.was_applied, p.will_be_applicable, p.constants,
                                           p.goals, p.tn, p.heuristic, p.makespan, cache_size);
    }

    // The index of the action of that name in the simulator's action list.
    static std::size_t action_index(const Simulator& sim, const std::string& name) {
        const auto& actions = sim.action_list();
        for (std::size_t i = 0; i < actions.size(); ++i)
            if (actions[i]->name() == name) return i;
        ADD_FAILURE() << "no action " << name;
        return actions.size();
    }

    Environment env;
    // The problem of the simulator made last.
    std::shared_ptr<model::ProblemInstanceImpl> problem;
};

}  // namespace ruvel::testing
