// Chains of transformers: what one compiler leaves, the next takes. A set or
// object assignment under a quantifier comes out as assignment statements,
// not as a conjunction (which holds conditions only and does not read back),
// and the costs of an action-cost metric reach the end of every chain: the
// costs of the actions of user types, which a compiler passes on unchanged,
// and of the actions a compiler rebuilds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compilers/roundtrip_support.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/metrics.h"
#include "model/type_scope.h"
#include "parsers/anml_test_support.h"

namespace ruvel::testing {
namespace {

// A set emptied under a quantifier, per object.
const char* const kSetEmptiedPerObject =
    "type Obj; instance Obj o1, o2;\n"
    "fluent set(Obj) held(Obj k);\n"
    "[start] forall(Obj v) { held(v) := {}; };\n"
    "action take(Obj x, Obj y) { duration := 1; [start] not (y in held(x)); [end] held(x) := held(x) union {y}; };\n"
    "goal [end] o2 in held(o1);\n";

// The same in an action's effect, beside a plain statement.
const char* const kSetEmptiedByAnAction =
    "type Obj; instance Obj o1, o2;\n"
    "fluent set(Obj) held(Obj k);\n"
    "fluent boolean cleared := false;\n"
    "[start] held(o1) := {o1}; [start] held(o2) := {o1, o2};\n"
    "action clear() { duration := 1; [end] forall(Obj v) { held(v) := {}; }; [end] cleared := true; };\n"
    "goal [end] cleared and not (o1 in held(o2));\n";

// Robots of a user type with a cost per step, beside a set fluent.
const char* const kNestedCostsBesideASet =
    "type Robot with {\n"
    "  fluent integer[0, 3] pos;\n"
    "  action step() :: (\"cost\", 2) { duration := 2; [start] pos < 3; [end] pos := pos + 1; };\n"
    "};\n"
    "instance Robot r1;\n"
    "type Tag; instance Tag t1, t2;\n"
    "fluent set(Tag) tags := {};\n"
    "[start] r1.pos := 0;\n"
    "action mark() :: (\"cost\", 1) { duration := 1; [end] tags := tags union {t1}; };\n"
    "goal [end] r1.pos == 1 and t1 in tags;\n"
    "::(\"metric\", \"minimize-action-cost\", 1);\n";

// An action whose contains window is one instant, with a cost: the
// contains compiler rebuilds it without an auxiliary action.
const char* const kOneInstantContainsWithCost =
    "fluent boolean p := true;\n"
    "fluent boolean g := false;\n"
    "action a() :: (\"cost\", 3) { duration := 2; [start, start] contains p; [end] g := true; };\n"
    "goal [end] g;\n"
    "::(\"metric\", \"minimize-action-cost\", 1);\n";

const std::vector<RoundTripCase> kChainCases = {
    {"set_emptied_under_a_quantifier", kSetEmptiedPerObject, {"action-grounder", "set-compiler"}},
    {"set_emptied_under_a_quantifier_smt_and_validator_chain", kSetEmptiedPerObject, kSmtAndValidatorChain},
    {"set_emptied_under_a_quantifier_forward_planner_chain", kSetEmptiedPerObject, kForwardPlannerChain},
    {"set_emptied_in_an_action_under_a_quantifier", kSetEmptiedByAnAction, {"set-compiler"}},
    {"set_emptied_in_an_action_then_quantifiers_expanded", kSetEmptiedByAnAction, {"set-compiler", "forall-compiler"}},
    {"set_compiler_then_flattener_keeps_costs", kNestedCostsBesideASet, {"set-compiler", "flattener"}},
    {"flattener_then_set_compiler_keeps_costs", kNestedCostsBesideASet, {"flattener", "set-compiler"}},
    {"one_instant_contains_keeps_the_cost", kOneInstantContainsWithCost, {"contains-compiler"}},
};

RUVEL_TRANSFORMER_ROUND_TRIP_SUITE(TransformerChainRoundTrip, kChainCases);

// No statement of the output holds a conjunction with an assignment in it,
// at any depth of quantifiers.
bool holds_assignment_conjunction(model::ExpressionFactory& ef, Node* root) {
    std::vector<Node*> pending{root};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (ef.is_and(n)) {
            for (Node* c : *n)
                if (ef.is_assign(c) || (ef.is_temporal_expression(c) && ef.is_assign(c->child(1)))) return true;
        }
        for (Node* c : *n) pending.push_back(c);
    }
    return false;
}

TEST(TransformerChains, AssignmentsUnderQuantifiersStayStatements) {
    struct Case {
        const char* name;
        std::string problem;
        std::vector<std::string> chain;
    };
    const std::string nested =
        "type Obj; instance Obj o1, o2;\n"
        "fluent set(Obj) held(Obj k, Obj l);\n"
        "[start] forall(Obj v) { forall(Obj w) { held(v, w) := {o1}; }; };\n";
    const std::string objects =
        "type Obj; instance Obj o1, o2;\n"
        "fluent Obj leader;\n"
        "[start] forall(Obj v) { leader := o1; };\n";
    const Case cases[] = {
        {"set, grounded first", kSetEmptiedPerObject, {"action-grounder", "set-compiler"}},
        {"set in an action", kSetEmptiedByAnAction, {"set-compiler"}},
        {"set under two quantifiers", nested, {"set-compiler"}},
        {"object value", objects, {"usertype-fluents-compiler"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto output = model::apply_transformers(env, c.chain, parse_anml(env, c.problem));
        const std::string text = roundtrip::printed(output);
        std::vector<Node*> statements(output->expressions.begin(), output->expressions.end());
        for (const auto& [_, action] : output->actions)
            statements.insert(statements.end(), action->expressions.begin(), action->expressions.end());
        for (Node* x : statements) EXPECT_FALSE(holds_assignment_conjunction(env.expression_factory, x)) << text;
        Environment again;
        EXPECT_NO_THROW(parse_anml(again, text)) << text;
    }
}

// Every chain of two transformers, on a problem with actions of a user type
// and an action-cost metric and on problems with set assignments under
// quantifiers, either refuses the problem for what it is or gives an output
// that prints and reads back, in which every action, at any depth of user
// types, has a cost when the input has an action-cost metric.
TEST(TransformerChains, EveryChainKeepsTheCostsAndReadsBack) {
    const std::vector<std::string> transformers = {
        "action-grounder",       "full-grounder",     "empty-conditions-compiler", "partial-order-compiler",
        "free-var-params-compiler", "set-compiler",   "usertype-fluents-compiler", "flattener",
        "forall-compiler",       "temporal-uncertainty-compiler", "contains-compiler",
        "intermediate-effects-compiler"};
    for (const char* problem : {kNestedCostsBesideASet, kSetEmptiedPerObject, kSetEmptiedByAnAction}) {
        for (const auto& first : transformers) {
            for (const auto& second : transformers) {
                SCOPED_TRACE(first + " then " + second + " on\n" + problem);
                Environment env;
                std::shared_ptr<model::ProblemInstanceImpl> output;
                try {
                    output = model::apply_transformers(env, {first, second}, parse_anml(env, problem));
                } catch (const RuvelError& e) {
                    EXPECT_EQ(std::string(e.what()).find("does not have a cost"), std::string::npos) << e.what();
                    continue;
                }
                const std::string text = roundtrip::printed(output);
                Environment again;
                EXPECT_NO_THROW(parse_anml(again, text)) << text;
                if (problem != kNestedCostsBesideASet) continue;
                std::shared_ptr<model::MinimizeActionCost> metric;
                for (const auto& m : output->metrics)
                    if (m->kind == model::MINIMIZE_ACTION_COST)
                        metric = std::static_pointer_cast<model::MinimizeActionCost>(m);
                ASSERT_TRUE(metric);
                std::vector<std::shared_ptr<model::ActionImpl>> actions;
                for (const auto& [_, a] : output->actions) actions.push_back(a);
                model::walk_nested_user_types(*output,
                                              [&](const std::shared_ptr<model::UserTypeImpl>& type, std::size_t) {
                                                  for (const auto& [_, a] : type->actions) actions.push_back(a);
                                              });
                for (const auto& a : actions) EXPECT_EQ(metric->costs.count(a), 1u) << a->name();
            }
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
