// The forward planner on problems with hundreds of timed effects of their
// own: facts made true one by one (as ANML timed effects and as PDDL timed
// initial literals) or a counter raised at each instant, and one action whose
// end reaches the goal. Every search must pass all the instants; the plan is
// the action at 0, and the validator and the replay accept it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "planners/plan_replay.h"
#include "planners/planner_fixture.h"
#include "planners/timed_facts_text.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::testing {
namespace {

constexpr int kFacts = 200;

// The facts and one action go whose end, after the last fact, reaches the goal.
std::string anml_facts(int n, bool numeric) {
    return timed_facts(n, numeric,
                       "action go() { duration := 1; [end] d := true; };\ngoal [end] d" +
                           (numeric ? " and c == " + std::to_string(n) : " and p" + std::to_string(n - 1)) + ";\n");
}

std::shared_ptr<model::ProblemInstanceImpl> pddl_facts(Environment& env, int n) {
    std::ostringstream predicates, literals;
    for (int i = 0; i < n; ++i) {
        predicates << " (p" << i << ")";
        literals << " (at " << i + 1 << " (p" << i << "))";
    }
    const std::string domain = "(define (domain tils) (:requirements :durative-actions :timed-initial-literals)\n"
                               " (:predicates (d)" + predicates.str() + ")\n"
                               " (:durative-action go :parameters () :duration (= ?duration 1)\n"
                               "  :condition (and) :effect (at end (d))))\n";
    const std::string problem = "(define (problem t) (:domain tils) (:init" + literals.str() + ")\n (:goal (and (d) (p" +
                                std::to_string(n - 1) + "))))\n";
    return read_pddl_texts(env, domain, problem);
}

TEST(FtpTimedFacts, HundredsOfTimedFactsGiveTheOneStepPlan) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<model::ProblemInstanceImpl>(Environment&)> read;
        // The PDDL reader names an action action_ and its PDDL name.
        const char* plan;
    };
    const Case cases[] = {
        {"boolean facts", [](Environment& env) { return parse_anml(env, anml_facts(kFacts, false)); },
         "0: go() [1]\n"},
        {"a counter", [](Environment& env) { return parse_anml(env, anml_facts(kFacts, true)); }, "0: go() [1]\n"},
        {"timed initial literals", [](Environment& env) { return pddl_facts(env, kFacts); }, "0: action_go() [1]\n"},
    };
    for (const Case& c : cases) {
        for (bool deordering : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (deordering ? ", deordering" : ""));
            Environment env;
            env.configuration.set_value("ftp-deordering", deordering);
            auto problem = c.read(env);
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(env, problem, nullptr).solve());
            ASSERT_TRUE(plan);
            std::ostringstream text;
            plan->print(text);
            EXPECT_EQ(text.str(), c.plan);
            std::string reason;
            EXPECT_TRUE(TTValidator(env, problem).check_validity(plan, &reason)) << reason;
            const ReplayResult replay = replay_plan(env, problem, plan);
            EXPECT_TRUE(replay.ok()) << replay.error;
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
