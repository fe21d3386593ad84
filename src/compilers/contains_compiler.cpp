#include "compilers/contains_compiler.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "compilers/fresh_names.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel::model {

ContainsCompiler::ContainsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : LimitedTransformer(problem,
                         {.map_back_action = "Not implemented yet!", .map_forward_action = "Not implemented yet!"}) {}

ContainsCompiler::~ContainsCompiler() = default;

void ContainsCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;
    auto boolean = mf.make_boolean_type();

    auto is_contains_statement = [&](Node* s) { return ef.is_temporal_expression(s) && ef.is_contains(s->child(0)); };

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::vector<Node*> expressions;
    std::unordered_map<Node*, Node*> active, goal;
    std::vector<Node*> statements;

    // The fluents and the action of one statement share a number, the first
    // from the last one's that leaves all three names free: the input's
    // names and the names made before are all avoided.
    FreshNames names(&problem);
    unsigned long next_number = 0;
    std::vector<std::string> numbers;
    auto fresh_number = [&] {
        for (;; ++next_number) {
            const std::string n = std::to_string(next_number);
            if (names.is_taken("__contains_active_" + n) || names.is_taken("__contains_goal_" + n) ||
                names.is_taken("__contains_action_" + n))
                continue;
            for (const char* kind : {"__contains_active_", "__contains_goal_", "__contains_action_"})
                names.take(kind + n);
            ++next_number;
            numbers.push_back(n);
            return n;
        }
    };
    auto fresh_fluent = [&](const std::string& name) {
        auto fluent = mf.make_fluent(name, boolean, {}, {});
        fluents.push_back(fluent);
        Node* reference = ef.make_fluent_reference(fluent, {});
        contains_fluents.insert(reference);
        return reference;
    };
    for (Node* s : problem.expressions) {
        if (!is_contains_statement(s)) continue;
        const std::string n = fresh_number();
        active[s] = fresh_fluent("__contains_active_" + n);
        goal[s] = fresh_fluent("__contains_goal_" + n);
        statements.push_back(s);
    }

    // The achieved fluent of a statement named by a label ordering.
    auto goal_of_ordered = [&](Node* statement) {
        auto it = goal.find(statement);
        if (it == goal.end())
            throw InternalError("A label ordering names a statement that is not a contains statement: ")
                << print_expression(statement);
        return it->second;
    };
    for (const auto& [first, second] : problem.label_orderings) {
        goal_of_ordered(first);
        goal_of_ordered(second);
    }

    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    auto at = [&](Node* time, Node* body) { return ef.make_temporal_expression(ef.make_point_interval(time), body); };

    std::map<std::string, Node*> label_goal;
    for (std::size_t n = 0; n < statements.size(); ++n) {
        Node* s = statements[n];
        Node* contains = s->child(0);
        Node* interval = contains->child(0);
        Node* lower = interval->child(0);
        // A window over a single point opens and closes at that point.
        Node* upper = interval->arity > 1 ? interval->child(1) : lower;
        label_goal[ef.get_label_from_contains(contains)] = goal[s];

        expressions.push_back(at(lower, ef.make_assign(active[s], true_node)));
        // A window open to the plan's end needs no closing: every step starts
        // before the end. The planners and the validator read no effect of
        // the problem at its end.
        if (!ef.is_end_anchor(upper)) expressions.push_back(at(upper, ef.make_assign(active[s], false_node)));
        if (!ef.is_start_anchor(lower) && !ef.is_zero(lower))
            expressions.push_back(at(start, ef.make_assign(active[s], false_node)));
        expressions.push_back(at(start, ef.make_assign(goal[s], false_node)));
        expressions.push_back(at(end, goal[s]));

        std::vector<Node*> condition{active[s], ef.make_not(goal[s]), s->child(1)};
        for (const auto& [first, second] : problem.label_orderings) {
            if (second == s) condition.push_back(goal_of_ordered(first));
        }
        std::vector<Node*> action_expressions{at(start, ef.make_and(condition)),
                                              at(start, ef.make_assign(goal[s], true_node)),
                                              ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(1))};
        auto action = mf.make_action("__contains_action_" + numbers[n], {}, false, {}, action_expressions, {});
        contains_actions.insert(action);
        actions.push_back(action);
    }

    auto goal_of_label = [&](Node* reference) {
        const std::string& name = ef.get_name_from_label_reference(reference);
        auto it = label_goal.find(name);
        if (it == label_goal.end()) throw InternalError("Found a label that names no contains statement: ") << name;
        return it->second;
    };
    for (Node* s : problem.expressions) {
        if (is_contains_statement(s)) continue;
        if (ef.is_temporal_expression(s) && !ef.is_point_interval(s->child(0)) && s->child(0)->arity == 2) {
            Node* lower = s->child(0)->child(0);
            Node* upper = s->child(0)->child(1);
            std::vector<Node*> disjuncts;
            if (ef.is_label_reference(lower)) {
                disjuncts.push_back(ef.make_not(goal_of_label(lower)));
                lower = start;
            }
            if (ef.is_label_reference(upper)) {
                disjuncts.push_back(goal_of_label(upper));
                upper = end;
            }
            if (!disjuncts.empty()) {
                disjuncts.push_back(s->child(1));
                s = ef.make_temporal_expression(ef.make_closed_interval(lower, upper), ef.make_or(disjuncts));
            }
        }
        expressions.push_back(s);
    }

    for (const auto& [_, f] : problem.fluents) fluents.push_back(f);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);
    for (const auto& [_, a] : problem.actions) actions.push_back(a);
    std::vector<std::pair<Node*, Node*>> label_orderings;
    for (const auto& [first, second] : problem.label_orderings)
        label_orderings.emplace_back(goal_of_ordered(first), goal_of_ordered(second));

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              label_orderings, problem.metrics);
}

Node* ContainsCompiler::filter_post_condition(Node* post_condition) const {
    ExpressionFactory& ef = input_problem->env().expression_factory;
    return drop_post_condition_fluents(ef, post_condition,
                                       [&](Node* reference) { return contains_fluents.count(reference) != 0; });
}

void ContainsCompiler::check_known(const std::shared_ptr<ActionImpl>& action) const {
    if (contains_actions.count(action) != 0) return;
    // Actions declared inside user types are taken over as they are, as the
    // top-level ones.
    if (!declares_action(*input_problem, action))
        throw InternalError("Found an action that is unknown to the contains compiler!");
}

std::shared_ptr<Plan> ContainsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStep& step) {
            check_known(step.content.action);
            if (contains_actions.count(step.content.action) != 0) return StepOutcome::dropped();
            PlanStepContent image = step.content;
            image.post_condition = filter_post_condition(image.post_condition);
            return StepOutcome::image(std::move(image), step.duration);
        },
        "Unknown plan kind to be converted by the transformer");
}

}  // namespace ruvel::model
