#include "export/pddl21.h"

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "compilers/basic_transformer.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/grounder.h"
#include "compilers/intermediate_effects_compiler.h"
#include "compilers/missing_value.h"
#include "compilers/set_compiler.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/undefined_value.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "core/numeric_constant.h"
#include "export/compiler_chain.h"
#include "export/pddl_constant_conditions.h"
#include "export/pddl_durations.h"
#include "export/pddl_expression.h"
#include "export/pddl_fluent_bounds.h"
#include "export/pddl_initial_values.h"
#include "export/pddl_integer_quotients.h"
#include "export/pddl_names.h"
#include "export/pddl_object_types.h"
#include "export/pddl_value_parameters.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/closed_world.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/model_factory.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/plan_epsilon.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel {

namespace {

const indent kLevel1{1, 4};
const indent kLevel2{2, 4};
const indent kLevel3{3, 4};

// Refuses a statement without a time that is no constant duration, of the
// action named (of the problem when `action` is empty), with the cause.
[[noreturn]] void refuse_expression(model::ExpressionFactory& f, Node* statement, const std::string& action) {
    InternalError error("Found a forbidden expression' ");
    error << print_expression(statement) << "'";
    if (action.empty()) {
        error << " among the problem's statements";
    } else {
        error << " in the action " << action;
    }
    if (model::CheckContainsWalker(f.env(), model::ExpressionKind::Duration)(statement)) {
        error << (model::CheckContainsWalker(f.env(), model::ExpressionKind::FluentReference)(statement)
                      ? ": its duration is computed from fluents"
                      : ": its duration constraints allow more than one duration")
              << ", and the writer gives a durative action one constant duration, (= ?duration c)";
    } else {
        error << ": the statement has no time, and PDDL gives every condition and effect one";
    }
    throw error;
}

void check_fluent_type(const model::FluentImpl& fluent) {
    auto type = fluent.type();
    if (!type->is_boolean() && !type->is_rational())
        throw InternalError("The type of a fluent has to be boolean or rational only!");
}

bool has_functions(const model::ProblemInstanceImpl& problem) {
    for (const auto& [_, fluent] : problem.fluents)
        if (fluent->type()->is_rational()) return true;
    return false;
}

// Whether a condition or goal of the problem is written with a disjunction,
// an implication (an equivalence is written as two) or a negation of more
// than a literal, which PDDL allows
// under the requirement :disjunctive-preconditions only. The conditions of
// the conditional effects written for a Boolean effect that reads the state
// count: its value and the value's negation.
bool has_disjunctive_conditions(model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem) {
    std::vector<Node*> conditions;
    bool negated_formula = false;
    auto add_statement = [&](Node* x) {
        if (!f.is_temporal_expression(x)) return;
        Node* body = x->child(1);
        if (!f.is_assign(body)) {
            conditions.push_back(body);
        } else if (is_pddl_conditional_effect(body)) {
            Node* value = body->child(1);
            conditions.push_back(value);
            // The negation of (not u) is written u.
            if (!f.is_not(value) && !f.is_fluent_reference(value) && !f.is_equals(value)) negated_formula = true;
        }
    };
    for (const auto& [_, action] : problem.actions)
        for (Node* x : action->expressions) add_statement(x);
    for (Node* x : problem.expressions) add_statement(x);
    if (negated_formula) return true;
    return for_each_distinct_node(conditions, [&](Node* n) {
        if (f.is_or(n) || f.is_imply(n) || is_pddl_equivalence(n)) return NodeVisit::Stop;
        if (f.is_not(n) && !f.is_fluent_reference(n->child(0)) && !f.is_equals(n->child(0))) return NodeVisit::Stop;
        // Below a comparison there are terms only.
        return f.is_and(n) || f.is_not(n) ? NodeVisit::Descend : NodeVisit::Skip;
    });
}

// Whether an action has a Boolean effect that reads the state, written as
// conditional effects.
bool has_conditional_effects(model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem) {
    for (const auto& [_, action] : problem.actions) {
        for (Node* x : action->expressions)
            if (f.is_temporal_expression(x) && is_pddl_conditional_effect(x->child(1))) return true;
    }
    return false;
}

// The declarations of the Boolean fluents (predicates) or of the rational
// ones (functions), each on its own line; a fluent of another type raises.
void print_fluents(std::ostream& out, const model::ProblemInstanceImpl& problem, bool booleans) {
    for (const auto& [name, fluent] : problem.fluents) {
        check_fluent_type(*fluent);
        if (fluent->type()->is_boolean() != booleans) continue;
        out << std::endl << kLevel2 << "(" << name;
        for (const auto& p : fluent->parameters()) out << " ?" << p->name() << " - " << p->type();
        out << ")";
    }
}

// The user types as a typed list: each type with a supertype is followed by
// " - " and that supertype (once per supertype), and the types without one
// come last, so that no supertype is read as theirs.
void print_types(std::ostream& out, const model::ProblemInstanceImpl& problem, const PddlObjectTypes& types) {
    out << kLevel1 << "(:types";
    std::vector<std::string> roots;
    for (const auto& [name, type] : problem.user_types) {
        if (!types.declared(*type)) continue;
        const std::vector<std::string> parents = types.parents_written(*type);
        if (parents.empty()) roots.push_back(name);
        for (const auto& parent : parents) out << " " << name << " - " << parent;
    }
    for (const auto& name : roots) out << " " << name;
    out << ")" << std::endl;
}

// Whether an object, a parameter or a fluent's parameter is written of the
// object type: PDDL readers refuse a type named where the domain has no
// types section, so a domain without user types then has an empty one.
bool writes_object_type(const model::ProblemInstanceImpl& problem) {
    const auto object = problem.env().model_factory->make_object_type();
    for (const auto& [_, instance] : problem.instance_map)
        if (instance->type() == object) return true;
    for (const auto& [_, fluent] : problem.fluents)
        for (const auto& p : fluent->parameters())
            if (p->type() == object) return true;
    for (const auto& [_, action] : problem.actions)
        for (const auto& p : action->parameters())
            if (p->type() == object) return true;
    return false;
}

// An object or constant on its own line, once per type it is listed under.
void print_object(std::ostream& out, const PddlObjectTypes& types, const model::InstanceImpl& instance) {
    out << std::endl << kLevel2;
    bool first = true;
    for (const std::string& type : types.listed(*instance.type())) {
        out << (first ? "" : " ") << instance.name() << " - " << type;
        first = false;
    }
}

// The instances the actions name, by name: PDDL declares them as constants
// of the domain, since a domain may only name its own constants.
std::map<std::string, std::shared_ptr<model::InstanceImpl>> named_instances(model::ExpressionFactory& f,
                                                                            const model::ProblemInstanceImpl& problem) {
    std::map<std::string, std::shared_ptr<model::InstanceImpl>> named;
    DistinctNodeWalk walk;
    for (const auto& [_, action] : problem.actions) {
        for (Node* x : action->expressions) {
            walk(x, [&](Node* n) {
                if (f.is_instance_reference(n)) {
                    auto instance = f.get_instance_from_reference(n);
                    named.emplace(instance->name(), instance);
                }
                return NodeVisit::Descend;
            });
        }
    }
    return named;
}

// A condition over an interval with a closed end as its parts at the ends
// and over the open interval between them, so that the condition block is
// one flat conjunction (the expression printer writes such a condition as a
// conjunction of its own); any other condition as it is.
void add_condition(model::ExpressionFactory& f, Node* condition, std::unordered_set<Node*>& conditions) {
    Node* interval = condition->child(0);
    Node* body = condition->child(1);
    const bool left = f.is_closed_interval(interval) || f.is_right_open_interval(interval);
    const bool right = f.is_closed_interval(interval) || f.is_left_open_interval(interval);
    if (f.is_point_interval(interval) || interval->arity != 2 || (!left && !right)) {
        conditions.insert(condition);
        return;
    }
    Node* low = interval->child(0);
    Node* high = interval->child(1);
    if (left) conditions.insert(f.make_temporal_expression(f.make_point_interval(low), body));
    conditions.insert(f.make_temporal_expression(f.make_open_interval(low, high), body));
    if (right) conditions.insert(f.make_temporal_expression(f.make_point_interval(high), body));
}

// A block ":condition (and" or ":effect (and" with one entry per line. PDDL
// 2.1 requires both blocks of a durative action, so one without entries is
// written as the empty conjunction.
void print_block(std::ostream& out, const char* keyword, const std::unordered_set<Node*>& entries) {
    if (entries.empty()) {
        out << std::endl << kLevel2 << keyword << " (and )";
        return;
    }
    out << std::endl << kLevel2 << keyword << " (and" << std::endl;
    for (Node* e : entries) out << kLevel3 << print_pddl_expression(e);
    out << kLevel2 << ")";
}

void print_action(std::ostream& out, model::ExpressionFactory& f, const model::ActionImpl& action) {
    out << std::endl << kLevel1 << "(:durative-action " << action.name();
    out << std::endl << kLevel2 << ":parameters (";
    bool first = true;
    for (const auto& p : action.parameters()) {
        if (!first) out << " ";
        first = false;
        out << "?" << p->name() << " - " << p->type();
    }
    out << ")";
    std::unordered_set<Node*> conditions;
    std::unordered_set<Node*> effects;
    for (Node* x : action.expressions) {
        if (is_constant_duration(f, x)) {
            out << std::endl << kLevel2 << ":duration " << print_pddl_expression(x);
        } else if (f.is_temporal_expression(x) && f.is_assign(x->child(1))) {
            effects.insert(x);
        } else if (f.is_temporal_expression(x)) {
            add_condition(f, x, conditions);
        } else {
            refuse_expression(f, x, action.name());
        }
    }
    print_block(out, ":condition", conditions);
    print_block(out, ":effect", effects);
    out << std::endl << kLevel1 << ")" << std::endl;
}

// Refuses, before anything is written, a statement holding a kind PDDL has
// no word for and one without a time that is no constant duration, of the
// actions in name order and then of the problem; an action named as the
// input names it.
void refuse_unwritable_statements(model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem,
                                  const ActionNamer& input_name) {
    const PddlForbiddenKinds forbidden;
    for (const auto& entry : problem.actions) {
        const std::shared_ptr<model::ActionImpl>& action = entry.second;
        const std::function<std::string()> name = [&] { return input_name(action); };
        for (Node* x : action->expressions) {
            forbidden.check(x, name);
            if (!f.is_temporal_expression(x) && !is_constant_duration(f, x)) refuse_expression(f, x, name());
        }
    }
    for (Node* x : problem.expressions) {
        forbidden.check(x, nullptr);
        if (!f.is_temporal_expression(x)) refuse_expression(f, x, "");
    }
}

// The compiler that splits actions at their intermediate statements refuses
// a problem with a metric; the refusal names the first such statement (the
// first action in name order, its first statement in serial order).
void refuse_intermediate_statements_under_metrics(const model::ProblemInstanceImpl& problem) {
    if (problem.metrics.empty()) return;
    for (const auto& [name, action] : problem.actions) {
        const auto inside = action->intermediate_expressions();
        for (Node* x : action->expressions) {
            if (inside.count(x) == 0) continue;
            throw InternalError("The intermediate effects compiler does not support metrics")
                << " (the action " << name << " has the intermediate statement " << print_expression(x) << ")";
        }
    }
}

// The checks below that a refusal of a part of an action cut at its
// intermediate times came from, run on the problem before the cut, so that
// a refusal names the input's action and statement ([start + 1] ..., not the
// part's [start] ...). Only what the cut leaves as it is counts: quotients,
// constants, forbidden kinds and duration constraints; nothing is refused
// here that the cut problem passed, as the caller only asks after a refusal.
void refuse_before_the_cut(model::ExpressionFactory& f, const std::shared_ptr<model::ProblemInstanceImpl>& uncut,
                           const ActionNamer& input_name) {
    if (uncut->has_forall() || uncut->has_sets()) return;
    try {
        auto checked = settle_constant_conditions(
            with_constant_values(fold_pddl_integer_quotients(uncut, input_name)), input_name);
        const PddlForbiddenKinds forbidden;
        for (const auto& entry : checked->actions) {
            const std::shared_ptr<model::ActionImpl>& action = entry.second;
            if (action->intermediate_expressions().empty()) continue;
            const std::function<std::string()> name = [&] { return input_name(action); };
            for (Node* x : action->expressions) {
                forbidden.check(x, name);
                if (!f.is_temporal_expression(x) && !is_constant_duration(f, x) &&
                    model::CheckContainsWalker(f.env(), model::ExpressionKind::Duration)(x))
                    refuse_expression(f, x, name());
            }
        }
    } catch (const DivisionByZero&) {
    }
}

bool is_point_at(model::ExpressionFactory& f, Node* interval, bool at_start) {
    if (!f.is_point_interval(interval)) return false;
    Node* point = interval->child(0);
    return at_start ? (f.is_start_anchor(point) || f.is_zero(point)) : f.is_end_anchor(point);
}

// An action of the compiled problem with values for all of its parameters
// as the input names it: the input's action with its arguments, mapped back
// through the compilers that ran (its own name when they map no single
// step back). A part of an action cut at its intermediate times stands for
// the whole action.
std::string input_action_text(Environment& env, const CompilerChain& chain,
                              const std::shared_ptr<model::ActionImpl>& action, const std::vector<Node*>& values) {
    if (action->parameters().size() != values.size()) return action->name();
    auto one_step = [&](const std::shared_ptr<model::ActionImpl>& a) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, values, nullptr, nullptr));
        return plan;
    };
    std::shared_ptr<Plan> plan = one_step(action);
    try {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            auto cut = std::dynamic_pointer_cast<model::IntermediateEffectsCompiler>(*it);
            auto single = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
            if (cut && single && single->size() == 1) {
                const auto& step_action = single->steps().begin()->second.front()->action();
                auto part = cut->get_action_aliases().find(step_action);
                if (part != cut->get_action_aliases().end()) {
                    plan = one_step(part->second);
                    continue;
                }
            }
            plan = (*it)->map_back(plan);
        }
    } catch (const RuvelError&) {
        return action->name();
    }
    auto mapped = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
    if (!mapped || mapped->size() != 1) return action->name();
    const auto& step = mapped->steps().begin()->second.front();
    std::ostringstream text;
    text << step->action()->name();
    if (step->parameters().empty()) return text.str();
    text << "(";
    for (std::size_t i = 0; i < step->parameters().size(); ++i)
        text << (i == 0 ? "" : ", ") << print_expression(step->parameters()[i]);
    text << ")";
    return text.str();
}

}  // namespace

PddlPrinter::PddlPrinter(std::shared_ptr<model::ProblemInstanceImpl> problem, std::string domain_name,
                         std::string problem_name)
    : env_(problem->env()),
      problem_(model::with_closed_world_written_out(problem)),
      domain_name_(std::move(domain_name)),
      problem_name_(std::move(problem_name)) {
    // The compilers are kept until the problem is prepared, to name the
    // input's actions in warnings and refusals.
    CompilerChain chain;
    const ActionStepNamer input_step_name = [&](const std::shared_ptr<model::ActionImpl>& action,
                                                const std::vector<Node*>& values) {
        return input_action_text(env_, chain, action, values);
    };
    const ActionNamer input_name = [&](const std::shared_ptr<model::ActionImpl>& action) {
        return input_action_text(env_, chain, action, {});
    };
    // The problem before an action was cut at its intermediate times, and the
    // compilers that ran before the cut.
    std::shared_ptr<model::ProblemInstanceImpl> uncut;
    std::size_t uncut_chain = 0;
    const ActionStepNamer uncut_step_name = [&](const std::shared_ptr<model::ActionImpl>& action,
                                                const std::vector<Node*>& values) {
        return input_action_text(env_, CompilerChain(chain.begin(), chain.begin() + uncut_chain), action, values);
    };
    const ActionNamer uncut_name = [&](const std::shared_ptr<model::ActionImpl>& action) {
        return uncut_step_name(action, {});
    };
    try {
        // A problem every planner refuses is not written either: PDDL would
        // keep one of the two values without a word.
        model::refuse_double_initialization(*problem_);
        refuse_times_read_from_state(*problem_);
        // An action that has no value on the constants takes no step
        // (compilers/missing_value.h): it is left out, as every planner
        // leaves it out.
        problem_ = model::without_actions_missing_values(problem_);
        if (model::flattens_before_reading(*problem_))
            problem_ = apply_compiler(model::flattener_before_reading(problem_), &chain);
        // Quantified statements are written as their instances: initial
        // values as facts, conditions and goals as conjuncts.
        if (problem_->has_forall())
            problem_ = apply_compiler(std::make_shared<model::ForallCompiler>(problem_), &chain);
        // A statement of the problem that has no value holds in no plan,
        // which no PDDL statement says: refused, named as written.
        for (const model::MissingValue& missing : model::problem_statements_without_value(env_, *problem_))
            refuse_statement_without_value(env_, missing, "",
                                           [&](Node* e) { return in_input_terms(chain, e, 0, chain.size()); });
        // A write without a time happens at the start: the problem's are its
        // initial values.
        problem_ = with_untimed_writes_at_start(problem_);
        problem_ = settle_pddl_durations(problem_);
        problem_ = ground_pddl_value_parameters(problem_, chain);
        if (problem_->has_intermediate_effects()) {
            refuse_intermediate_statements_under_metrics(*problem_);
            uncut = problem_;
            uncut_chain = chain.size();
            problem_ = apply_compiler(
                std::make_shared<model::IntermediateEffectsCompiler>(problem_, plan_epsilon(env_.configuration)),
                &chain);
        }
        if (problem_->has_sets()) {
            if (!problem_->is_ground(true))
                problem_ = apply_compiler(std::make_shared<model::Grounder>(problem_, false, true), &chain);
            problem_ = apply_compiler(set_compiler_after(problem_, chain), &chain);
        }
        // Quotients of integers are folded before the conditions they made
        // constant are settled.
        try {
            problem_ = model::without_actions_missing_values(problem_);
            problem_ = fold_pddl_integer_quotients(problem_, input_name);
            problem_ = with_constant_values(problem_);
            problem_ = with_fluent_bound_conditions(problem_, input_name);
            problem_ = settle_constant_conditions(problem_, input_name);
        } catch (const DivisionByZero&) {
            throw;
        } catch (const RuvelError&) {
            if (uncut) refuse_before_the_cut(env_.expression_factory, uncut, uncut_name);
            throw;
        }
    } catch (const DivisionByZero&) {
        // Folding a statement divided by zero (`6 / z`, a constant's value
        // of 0): the refusal names the action, its values and the
        // statement, found in the problem as far as it was prepared, before
        // an action was cut at its intermediate times where it was.
        if (uncut) refuse_division_by_zero(*uncut, uncut_step_name);
        refuse_division_by_zero(*problem_, input_step_name);
        throw;
    }
    refuse_continuous_change_and_processes(*problem_);
    try {
        refuse_unwritable_statements(env_.expression_factory, *problem_, input_name);
    } catch (const RuvelError&) {
        if (uncut) refuse_before_the_cut(env_.expression_factory, uncut, uncut_name);
        throw;
    }
    check_pddl_names(*problem_);
    check_unset_predicates(*problem_);
    problem_ = settle_initial_values(problem_);
}

PddlPrinter::~PddlPrinter() = default;

void PddlPrinter::print_domain(std::ostream& out) const {
    model::ExpressionFactory& f = env_.expression_factory;
    out << "(define (domain " << domain_name_ << ")" << std::endl;
    out << kLevel1 << "(:requirements :equality :strips :typing :durative-actions :negative-preconditions";
    // Numeric fluents and disjunctive conditions need the requirements that
    // allow them.
    if (has_functions(*problem_)) out << " :fluents";
    if (has_disjunctive_conditions(f, *problem_)) out << " :disjunctive-preconditions";
    if (has_conditional_effects(f, *problem_)) out << " :conditional-effects";
    out << ")" << std::endl;
    const PddlObjectTypes types(*problem_);
    if (!problem_->user_types.empty() || writes_object_type(*problem_)) print_types(out, *problem_, types);
    const auto constants = named_instances(f, *problem_);
    if (!constants.empty()) {
        out << kLevel1 << "(:constants";
        for (const auto& [_, instance] : constants) print_object(out, types, *instance);
        out << ")" << std::endl;
    }
    out << kLevel1 << "(:predicates";
    print_fluents(out, *problem_, true);
    out << ")" << std::endl;
    out << kLevel1 << "(:functions";
    print_fluents(out, *problem_, false);
    out << ")" << std::endl;
    for (const auto& [_, action] : problem_->actions) print_action(out, f, *action);
    out << ")" << std::endl;
}

void PddlPrinter::print_problem(std::ostream& out) const {
    model::ExpressionFactory& f = env_.expression_factory;
    out << "(define (problem " << problem_name_ << ")" << std::endl;
    // The domain's own name: a reader refuses a problem of another domain.
    out << kLevel1 << "(:domain " << domain_name_ << ")" << std::endl;
    // The instances the domain declares as its constants are not declared
    // again.
    const auto constants = named_instances(f, *problem_);
    std::vector<const model::InstanceImpl*> objects;
    for (const auto& [name, instance] : problem_->instance_map)
        if (constants.count(name) == 0) objects.push_back(instance.get());
    if (!objects.empty()) {
        const PddlObjectTypes types(*problem_);
        out << kLevel1 << "(:objects";
        for (const model::InstanceImpl* instance : objects) print_object(out, types, *instance);
        out << ")" << std::endl;
    }

    std::unordered_set<Node*> initial_values;
    std::unordered_set<Node*> goals;
    for (Node* x : problem_->expressions) {
        if (!f.is_temporal_expression(x)) refuse_expression(f, x, "");
        if (f.is_assign(x->child(1)))
            initial_values.insert(x);
        else
            goals.insert(x);
    }
    if (!initial_values.empty()) {
        out << std::endl << kLevel1 << "(:init";
        for (Node* x : initial_values) {
            if (!is_point_at(f, x->child(0), true)) throw InternalError("Not-start assigns are forbidden!");
            Node* assignment = x->child(1);
            // The initial state is closed: false facts are not written.
            if (f.is_boolean_constant(assignment->child(1)) && !f.get_boolean_constant(assignment->child(1)))
                continue;
            out << std::endl << kLevel2 << print_pddl_expression(assignment);
        }
        out << std::endl << kLevel1 << ")" << std::endl;
    }
    if (!goals.empty()) {
        out << std::endl << kLevel1 << "(:goal" << std::endl << kLevel2 << "(and";
        for (Node* x : goals) {
            if (!is_point_at(f, x->child(0), false)) throw InternalError("Not-end goals are forbidden!");
            out << std::endl << kLevel3 << print_pddl_expression(x->child(1));
        }
        out << ")" << std::endl << kLevel1 << ")" << std::endl;
    }
    out << ")" << std::endl;
}

}  // namespace ruvel
