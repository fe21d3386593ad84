// One small problem run through every planner and planner variant: each
// answer is compared with what the case expects, and every plan must pass
// the library's validator, the independent replay and read back from its
// printed text. Plans a case lists are checked by the validator and the
// replay too, so that a "no plan" is shown right by a plan that must fail.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "export/export_test_support.h"
#include "export/tt_validation.h"
#include "model/environment.h"
#include "model/time_triggered_plan.h"
#include "planners/compiled_replay.h"
#include "planners/iw/iw_planner.h"
#include "planners/planner_fixture.h"
#include "planners/smt/smt_planner.h"
#include "planners/tp/ftp/ftp_planner.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::testing {

enum class Answer { Plan, NoPlan, Refused };

inline const char* answer_name(Answer a) {
    switch (a) {
        case Answer::Plan: return "a plan";
        case Answer::NoPlan: return "no plan";
        case Answer::Refused: return "a refusal";
    }
    return "?";
}

struct Expectation {
    // A constructor, not default member initializers: with those, GCC 12 at
    // -O2 warns that the message of a table's case may be used uninitialized.
    Expectation(Answer a = Answer::Plan, std::string text = {}) : answer(a), message(std::move(text)) {}
    Answer answer;
    // For a refusal: text the error message must contain ("" for any).
    std::string message;
};

// The simple planner and iterated width run each step alone, start to end;
// the cases often expect the same of both.
inline std::map<std::string, Expectation> one_step_at_a_time(const Expectation& e) {
    return {{"zavudod", e}, {"iw", e}};
}

// Their refusals of timed conditions and timed effects of the problem.
inline const Expectation kTimedConditionRefused{Answer::Refused, "does not support the timed condition"};
inline const Expectation kTimedEffectRefused{Answer::Refused, "does not support TILs"};

struct PlannerVariant {
    const char* name;
    std::function<void(Configuration&)> configure;
    std::function<std::shared_ptr<Plan>(Environment&, const std::shared_ptr<model::ProblemInstanceImpl>&)> solve;
};

// The planners with the options users reach for most: the forward planner
// plain, deordered (-d), with plan deordering (-r) and weak equality (-k);
// the SMT planner plain and optimising (-O); the simple planner; iterated
// width.
inline const std::vector<PlannerVariant>& planner_variants() {
    auto ftp = [](Environment& env, const auto& p) { return tp::ftp::FtpPlanner(env, p, nullptr).solve(); };
    auto smt = [](Environment& env, const auto& p) { return smt::SmtPlanner(env, p).solve(); };
    static const std::vector<PlannerVariant> all = {
        {"ftp", [](Configuration&) {}, ftp},
        {"ftp -d", [](Configuration& c) { c.set_value("ftp-deordering", true); }, ftp},
        {"ftp -r", [](Configuration& c) { c.set_value("ftp-deordering-plan", true); }, ftp},
        {"ftp -k", [](Configuration& c) { c.set_value("weak-equality", true); }, ftp},
        {"smt", [](Configuration&) {}, smt},
        {"smt -O", [](Configuration& c) { c.set_value("smt-optimal", true); }, smt},
        {"zavudod", [](Configuration&) {},
         [](Environment& env, const auto& p) { return zavudod::ZAvudodPlanner(env, p, 0, {}).solve(); }},
        {"iw", [](Configuration&) {}, [](Environment& env, const auto& p) { return iw::IWPlanner(env, p).solve(); }},
    };
    return all;
}

struct AgreementCase {
    const char* name;
    // ANML text of the problem.
    const char* problem;
    // What every planner gives, unless `except` names the variant (by its
    // name in planner_variants(), or by "ftp", "smt" for all of its variants).
    Expectation expected;
    std::map<std::string, Expectation> except = {};
    // Plans (as `solve -R` prints them) with whether the validator and the
    // replay must accept them.
    std::vector<std::pair<const char*, bool>> plans = {};
    // The SMT planner's bound on steps.
    long horizon = 8;
};

inline std::shared_ptr<TimeTriggeredPlan> as_time_triggered(const std::shared_ptr<Plan>& plan) {
    if (auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan)) return tt;
    return std::make_shared<TimeTriggeredPlan>(plan);
}

inline const Expectation& expectation_for(const AgreementCase& c, const std::string& variant) {
    if (auto it = c.except.find(variant); it != c.except.end()) return it->second;
    auto family = variant.substr(0, variant.find(' '));
    if (auto it = c.except.find(family); it != c.except.end()) return it->second;
    return c.expected;
}

// Checks a plan of `problem` with the validator, the replay and a second
// validation of its printed text; `valid` says which verdict is right.
inline void check_plan(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                       const std::shared_ptr<TimeTriggeredPlan>& plan, bool valid) {
    std::ostringstream text;
    plan->print(text);
    SCOPED_TRACE("plan:\n" + text.str());
    std::string reason;
    EXPECT_EQ(TTValidator(env, problem).check_validity(plan, &reason), valid) << reason;
    auto replay = replay_compiled(env, problem, plan);
    EXPECT_EQ(replay.ok(), valid) << replay.error;
    if (valid) {
        auto reread = read_plan(env, problem, text.str());
        EXPECT_TRUE(TTValidator(env, problem).check_validity(reread, &reason)) << reason;
    }
}

// Makes the problem of a case from its text in an environment; a case whose
// problem has parts no text states (simulated effects) gives its own.
using ProblemReader =
    std::function<std::shared_ptr<model::ProblemInstanceImpl>(Environment&, const std::string&)>;

// Runs the case through every variant (of planner_variants() unless given)
// in a fresh environment of its own; the problem is read by `read`, or
// parsed as ANML when it is empty.
inline void expect_agreement(const AgreementCase& c,
                             const std::vector<PlannerVariant>& variants = planner_variants(),
                             const ProblemReader& read = {}) {
    auto problem_of = [&](Environment& env) { return read ? read(env, c.problem) : parse_anml(env, c.problem); };
    SCOPED_TRACE(std::string("case: ") + c.name);
    for (const auto& variant : variants) {
        SCOPED_TRACE(std::string("planner: ") + variant.name);
        const auto& want = expectation_for(c, variant.name);
        Environment env;
        env.configuration.set_value("rational-precision", true);
        env.configuration.set_value("smt-max-horizon", c.horizon);
        variant.configure(env.configuration);
        std::shared_ptr<model::ProblemInstanceImpl> problem;
        try {
            problem = problem_of(env);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the problem does not read: " << e.what();
            return;
        }
        std::shared_ptr<Plan> plan;
        std::string error;
        try {
            plan = variant.solve(env, problem);
        } catch (const std::exception& e) {
            error = e.what();
        }
        Answer got = !error.empty() ? Answer::Refused : plan ? Answer::Plan : Answer::NoPlan;
        EXPECT_EQ(answer_name(got), std::string(answer_name(want.answer))) << error;
        if (got == Answer::Refused && want.answer == Answer::Refused) {
            EXPECT_NE(error.find(want.message), std::string::npos) << error;
            EXPECT_EQ(error.find("InternalError: The plan replay"), std::string::npos) << error;
        }
        if (got == Answer::Plan) check_plan(env, problem, as_time_triggered(plan), true);
    }
    for (const auto& [text, valid] : c.plans) {
        SCOPED_TRACE(std::string("listed plan: ") + text);
        Environment env;
        // Printed exactly, so that its reading back keeps times below the
        // two decimals.
        env.configuration.set_value("rational-precision", true);
        auto problem = problem_of(env);
        check_plan(env, problem, read_plan(env, problem, text), valid);
    }
}

}  // namespace ruvel::testing
