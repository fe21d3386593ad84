// A small environment for the simple-planner tests: problems written in
// ANML, planners built on them with a chosen heuristic, plans checked by the
// library's validator and by the independent replay, and readable texts of
// nodes, states and the compiler chain.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/free_var_params_compiler.h"
#include "compilers/grounder.h"
#include "compilers/set_compiler.h"
#include "compilers/temporal_uncertainty_compiler.h"
#include "export/tt_validation.h"
#include "model/time_triggered_plan.h"
#include "planners/plan_replay.h"
#include "planners/planner_fixture.h"
#include "planners/common/numeric_effects_compiler.h"
#include "planners/zavudod/zavudod_planner.h"

namespace ruvel::testing {

class ZavudodTest : public ::testing::Test {
protected:
    using Planner = zavudod::ZAvudodPlanner;

    std::shared_ptr<model::ProblemInstanceImpl> parse(const std::string& text) { return parse_anml(env, text); }

    // A planner on the text with the named heuristic and width, made in the
    // given environment. Table tests give each case an environment of its
    // own, since an environment keeps one user type per name.
    static std::unique_ptr<Planner> planner_in(Environment& environment, const std::string& text,
                                               const std::string& heuristic = "blind", std::size_t width = 0,
                                               CustomHeuristicFunction custom = {}) {
        environment.configuration.set_value("zavudod-heuristic", heuristic);
        return std::make_unique<Planner>(environment, parse_anml(environment, text), width, std::move(custom));
    }
    // The same in the fixture's environment.
    std::unique_ptr<Planner> planner(const std::string& text, const std::string& heuristic = "blind",
                                     std::size_t width = 0, CustomHeuristicFunction custom = {}) {
        return planner_in(env, text, heuristic, width, std::move(custom));
    }

    // The plan the planner finds on the text, as a partial-order plan; null
    // when there is none. A plan that fails its checks fails the test.
    std::shared_ptr<POTPlan> solve(const std::string& text, const std::string& heuristic = "blind",
                                   std::size_t width = 0) {
        env.configuration.set_value("zavudod-heuristic", heuristic);
        auto problem = parse(text);
        return checked(env, problem, Planner(env, problem, width, {}).solve());
    }

    // Empty when the plan, scheduled into a time-triggered plan, passes both
    // the library's validator and the independent replay (which also refuses
    // interfering happenings closer than "plan-epsilon"); else what refused
    // it and why.
    static std::string plan_fault(Environment& environment, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                  const std::shared_ptr<Plan>& plan) {
        // The checks log their own records, which the tests do not expect.
        const int level = Log::reporting_level_;
        Log::reporting_level_ = ERROR;
        auto scheduled = std::make_shared<TimeTriggeredPlan>(plan);
        std::string fault;
        std::string reason;
        if (!TTValidator(environment, problem).check_validity(scheduled, &reason)) fault = "validator: " + reason;
        const ReplayResult replay = replay_plan(environment, problem, scheduled);
        if (!replay.ok()) fault += (fault.empty() ? "replay: " : "; replay: ") + replay.error;
        Log::reporting_level_ = level;
        return fault;
    }

    // The plan as a partial-order plan (null for none), after checking it
    // with plan_fault.
    static std::shared_ptr<POTPlan> checked(Environment& environment,
                                            const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                            const std::shared_ptr<Plan>& found) {
        if (!found) return nullptr;
        auto plan = std::dynamic_pointer_cast<POTPlan>(found);
        if (!plan) {
            ADD_FAILURE() << "the plan is no partial-order plan";
            return nullptr;
        }
        const std::string fault = plan_fault(environment, problem, plan);
        if (!fault.empty()) {
            std::ostringstream text;
            found->print(text);
            ADD_FAILURE() << "invalid plan: " << fault << "\n" << text.str();
        }
        return plan;
    }

    // The step texts of the plan in an order its precedences allow.
    static std::vector<std::string> step_names(const POTPlan& plan) {
        std::vector<std::string> names;
        for (const auto& step : ordered_steps(plan)) names.push_back(step_text(*step));
        return names;
    }

    static std::string text(Node* n) {
        if (n == nullptr) return "<null>";
        std::ostringstream out;
        out << print_expression(n);
        return out.str();
    }
    static std::vector<std::string> texts(const std::vector<Node*>& nodes) {
        std::vector<std::string> out;
        for (Node* n : nodes) out.push_back(text(n));
        return out;
    }

    // "reference=value" for every indexed fluent, in position order.
    static std::vector<std::string> values(const Planner& p, const SearchState& state) {
        std::vector<std::string> out(p.interpretation.size());
        for (const auto& [reference, position] : p.interpretation)
            out[position] = text(reference) + "=" + text(state.value(position));
        return out;
    }

    // The compilers of the planner's chain by name, first applied first.
    static std::vector<std::string> chain(const ruvel::Planner& p) {
        std::vector<std::string> names;
        for (const auto& t : p.transformers) {
            const model::BasicTransformer* c = t.get();
            if (dynamic_cast<const model::Flattener*>(c)) names.push_back("flattening");
            else if (dynamic_cast<const model::ForallCompiler*>(c)) names.push_back("quantifiers");
            else if (dynamic_cast<const model::FreeVarParamsCompiler*>(c)) names.push_back("free-variable parameters");
            else if (dynamic_cast<const model::TemporalUncertaintyCompiler*>(c)) names.push_back("uncertain durations");
            else if (dynamic_cast<const model::Grounder*>(c)) names.push_back("grounding");
            else if (dynamic_cast<const model::SetCompiler*>(c)) names.push_back("sets");
            else if (dynamic_cast<const planning::NumericEffectsCompiler*>(c)) names.push_back("numeric effects");
            else names.push_back("?");
        }
        return names;
    }

    // The action names of the planner's classical actions, in order.
    static std::vector<std::string> action_names(const Planner& p) {
        std::vector<std::string> names;
        for (const auto& a : p.actions) names.push_back(a.action()->name());
        return names;
    }

    Environment env;
    model::ExpressionFactory& ef = env.expression_factory;
};

}  // namespace ruvel::testing
