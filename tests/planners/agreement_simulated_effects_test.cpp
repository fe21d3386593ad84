// A simulated effect that reads a fluent without a value, run through the
// planners that apply simulated effects (the SMT planner refuses them) and the
// validator: the effect cannot happen until a step gives the fluent a value,
// and the validator names the fluent.

#include "compilers/problem_parts.h"
#include "model/action.h"
#include "model/model_factory.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

// The problem of `text` with one more action, copy(), whose simulated
// effect sets g to the value of p at its end.
std::shared_ptr<model::ProblemInstanceImpl> with_copy(Environment& env, const char* text) {
    auto parsed = parse_anml(env, text);
    auto& ef = env.expression_factory;
    auto& mf = *env.model_factory;
    Node* p = ef.make_fluent_reference(parsed->fluents.at("p"), {});
    Node* g = ef.make_fluent_reference(parsed->fluents.at("g"), {});
    auto effect = std::make_shared<model::SimulatedEffectImpl>();
    effect->timing = ef.make_point_interval(ef.make_end_anchor());
    effect->fluents = {g};
    effect->function = [p](const SearchState* state, const FluentIndex& index, const std::vector<Node*>&) {
        return std::vector<Node*>{state->value(index, p)};
    };
    auto copy = mf.make_action("copy", {}, false, {},
                               {ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(integer(1)))},
                               {effect});
    std::vector<std::shared_ptr<model::ActionImpl>> actions{copy};
    for (const auto& [_, a] : parsed->actions) actions.push_back(a);
    return mf.make_problem_instance(actions, model::problem_fluents(*parsed), {}, {}, {},
                                    model::problem_expressions(*parsed), {}, {});
}

TEST(SimulatedEffectsAgreement, AnEffectReadingAFluentWithoutAValueWaitsForIt) {
    const char* never_given = "fluent boolean p;\nfluent boolean g := false;\ngoal [end] g;\n";
    for (const auto& variant : planner_variants()) {
        if (std::string(variant.name).rfind("smt", 0) == 0) continue;
        SCOPED_TRACE(variant.name);
        Environment env;
        variant.configure(env.configuration);
        auto problem = with_copy(env, never_given);
        std::shared_ptr<Plan> plan;
        EXPECT_NO_THROW(plan = variant.solve(env, problem));
        EXPECT_EQ(plan, nullptr);
    }
    const char* given_by_put =
        "fluent boolean p;\nfluent boolean g := false;\naction put() { duration := 1; [end] p := true; };\n"
        "goal [end] g;\n";
    struct Case {
        const char* name;
        const char* problem;
        const char* plan;
        // Why the plan is invalid; "" for a valid plan.
        const char* reason;
    };
    const Case cases[] = {
        {"never given", never_given, "0: copy() [1]\n",
         "Fluent p has no value at time 1, when the simulated effect on g at [end] of step copy() at time 0 reads it!"},
        {"given by a step", given_by_put, "0: put() [1]\n1.01: copy() [1]\n", ""},
        {"read before the step gives it", given_by_put, "0: copy() [1]\n1.01: put() [1]\n",
         "Fluent p has no value at time 1, when the simulated effect on g at [end] of step copy() at time 0 reads it!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto problem = with_copy(env, c.problem);
        std::string reason;
        EXPECT_EQ(TTValidator(env, problem).check_validity(read_plan(env, problem, c.plan), &reason), *c.reason == 0);
        EXPECT_EQ(reason, c.reason);
    }
}

}  // namespace
}  // namespace ruvel::testing
