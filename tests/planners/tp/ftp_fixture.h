// Small temporal problems for the forward planner tests, read from ANML text,
// and solving with every plan replayed through its problem.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/expression_printer.h"
#include "core/log.h"
#include "log_capture.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "export/tt_validation.h"
#include "model/time_triggered_plan.h"
#include "parsers/anml_test_support.h"
#include "planners/plan_replay.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::testing {

class FtpTest : public ::testing::Test {
protected:
    FtpTest() { env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"blind"}); }

    std::shared_ptr<model::ProblemInstanceImpl> read(const std::string& anml) { return parse_anml(env, anml); }

    // Solves the problem; a plan found must be valid for the library's
    // validator and replay through the problem.
    std::shared_ptr<Plan> solve(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                tp::CustomHeuristic custom = nullptr) {
        tp::ftp::FtpPlanner planner(env, problem, std::move(custom));
        auto plan = planner.solve();
        if (plan) {
            std::string reason;
            EXPECT_TRUE(TTValidator(env, problem).check_validity(std::static_pointer_cast<TimeTriggeredPlan>(plan),
                                                                 &reason))
                << reason << "\n" << text(plan);
            const ReplayResult replay = replay_plan(env, problem, plan);
            EXPECT_TRUE(replay.ok()) << replay.error << "\n" << text(plan);
            makespan = replay.makespan;
        }
        return plan;
    }
    std::shared_ptr<Plan> solve(const std::string& anml) { return solve(read(anml)); }

    static std::string text(const std::shared_ptr<Plan>& plan) {
        std::ostringstream out;
        if (plan) plan->print(out);
        return out.str();
    }

    Environment env;
    // The end of the last step of the plan last solved.
    rational makespan;
};

// The INFO records of a search.
struct InfoRecords : LogCapture {
    InfoRecords() : LogCapture(INFO) {}
};

// The text of a file of the examples folder.
inline std::string example(const std::string& name) {
    std::ifstream in(std::string(RUVEL_SOURCE_DIR) + "/examples/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The printed form of a node or an event.
template <typename T>
std::string str(const T& x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

inline std::string str(Node* n) {
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

}  // namespace ruvel::testing
