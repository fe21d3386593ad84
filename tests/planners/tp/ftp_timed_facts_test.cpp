// The forward planner on problems with hundreds of timed effects of their
// own: facts made true one by one (as ANML timed effects and as PDDL timed
// initial literals) or a counter raised at each instant, and one action whose
// end reaches the goal. Every search must pass all the instants; the plan is
// the action at 0, and the validator and the replay accept it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "planners/agreement_fixture.h"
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

using ProblemOf = std::function<std::shared_ptr<model::ProblemInstanceImpl>(Environment&)>;

// The library's validator and the independent replay accept the plan.
void expect_accepted(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                     const std::shared_ptr<TimeTriggeredPlan>& plan) {
    std::string reason;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(plan, &reason)) << reason;
    const ReplayResult replay = replay_plan(env, problem, plan);
    EXPECT_TRUE(replay.ok()) << replay.error;
}

// Calls `check` with a fresh environment and the problem `read` makes in it,
// once with the search's total order and once with deordering.
template <typename Check>
void with_and_without_deordering(const std::string& name, const ProblemOf& read, Check check) {
    for (bool deordering : {false, true}) {
        SCOPED_TRACE(name + (deordering ? ", deordering" : ""));
        Environment env;
        env.configuration.set_value("ftp-deordering", deordering);
        check(env, read(env));
    }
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
        ProblemOf read;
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
        with_and_without_deordering(c.name, c.read, [&](Environment& env, const auto& problem) {
            auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(env, problem, nullptr).solve());
            ASSERT_TRUE(plan);
            std::ostringstream text;
            plan->print(text);
            EXPECT_EQ(text.str(), c.plan);
            expect_accepted(env, problem, plan);
        });
    }
}

// Plans are read and validated to 5 decimals. Two of the problem's timed
// statements at different times that round alike are read at one instant
// there, where a write and what touches its fluent after it are read
// otherwise than the search reads them; the planner refuses them, naming
// both. A read before a write, or statements that touch nothing of each
// other, read alike either way and are planned. The SMT planner, which
// places steps freely, refuses alike.
TEST(FtpTimedFacts, RefusesInterferingTimedStatementsThatPlansReadAtOneInstant) {
    const std::string go = "action go() { duration := 1; [end] d := true; };\n";
    const std::string fluents = "fluent boolean d := false;\nfluent boolean h := true;\n"
                                "fluent boolean c := false;\nfluent boolean e := false;\n";
    struct Case {
        const char* name;
        ProblemOf read;
        // The refusal, or empty when the problem has the plan `go` at 0.
        const char* refusal;
    };
    auto anml = [&](const std::string& statements, const std::string& goal) {
        return [text = fluents + statements + go + "goal [end] d" + goal + ";\n"](Environment& env) {
            return parse_anml(env, text);
        };
    };
    const Case cases[] = {
        {"two writes 10^-6 apart", anml("[0.5] h := false;\n[0.500001] h := true;\n", ""),
         "The problem's timed statements [1/2] (h := false) and [500001/1000000] (h := true) touch h at times that "
         "plans, read to 5 decimals, cannot tell apart: both fall at 1/2"},
        {"two writes of one value that round to one instant",
         anml("[0.499996] h := false;\n[0.500004] h := false;\n", ""),
         "The problem's timed statements [124999/250000] (h := false) and [125001/250000] (h := false) touch h"},
        {"a write and a timed value that reads it after it", anml("[0.5] h := false;\n[0.500001] c := h;\n", ""),
         "The problem's timed statements [1/2] (h := false) and [500001/1000000] (c := h) touch h"},
        {"a write and the end of a condition after it", anml("[0.5] h := false;\n[start, 0.500001] h;\n", ""),
         "The problem's timed statements [1/2] (h := false) and [start, 500001/1000000] h touch h"},
        {"timed initial literals 10^-6 apart",
         [](Environment& env) {
             return read_pddl_texts(env,
                                    "(define (domain d) (:requirements :durative-actions :timed-initial-literals)\n"
                                    " (:predicates (h) (d))\n"
                                    " (:durative-action go :parameters () :duration (= ?duration 1)\n"
                                    "  :condition (and) :effect (at end (d))))\n",
                                    "(define (problem p) (:domain d)\n"
                                    " (:init (at 0.5 (h)) (at 0.500001 (not (h)))) (:goal (d)))\n");
         },
         "The problem's timed statements [1/2] (h := true) and [500001/1000000] (h := false) touch h"},
        {"a timed value that reads before a write", anml("[0.499999] c := h;\n[0.5] h := false;\n", " and c"), ""},
        {"the end of a condition before a write", anml("[0.5] h := false;\n[start, 0.499999] h;\n", ""), ""},
        {"writes of two fluents 10^-6 apart", anml("[0.5] h := false;\n[0.500001] c := true;\n", " and c"), ""},
        {"two writes 2 * 10^-6 apart that round to two instants",
         anml("[0.500004] h := false;\n[0.500006] h := true;\n", " and h"), ""},
        // Equal as doubles: the search's network cannot tell their times
        // apart either, and must not take them for two effects on one
        // fluent that it should keep epsilon apart.
        {"two values that read one fluent, as one double",
         anml("[0.5] c := h;\n[0.50000000000000001] e := h;\n", " and c and e"), ""},
    };
    // The SMT planner plans for the same reading and refuses alike.
    const std::set<std::string> variants = {"ftp", "ftp -d", "smt", "smt -O"};
    for (const Case& c : cases) {
        for (const PlannerVariant& variant : planner_variants()) {
            if (variants.count(variant.name) == 0) continue;
            SCOPED_TRACE(std::string(c.name) + ", " + variant.name);
            Environment env;
            variant.configure(env.configuration);
            auto problem = c.read(env);
            std::shared_ptr<Plan> found;
            try {
                found = variant.solve(env, problem);
            } catch (const InvalidParameterError& e) {
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
                EXPECT_NE(*c.refusal, '\0') << e.what();
                continue;
            }
            ASSERT_EQ(*c.refusal, '\0') << "planned where it should refuse";
            ASSERT_TRUE(found);
            expect_accepted(env, problem, as_time_triggered(found));
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
