#include "compilers/set_compiler.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/fresh_names.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "compilers/set_expression_compiler.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/duration_limits.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/named_reference.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/set.h"
#include "model/time_anchors.h"
#include "model/time_triggered_plan.h"
#include "model/type_scope.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

const char* const kSetCompilerUnknownAction = "Found an action that is unknown to the set compiler!";
const char* const kSetCompilerPlanKindMessage = "Unknown plan kind to be converted by the set compiler";

// The boolean value table of a set constant's replacement: (m, a1..an) is
// true for each member m of the set stored for (a1..an). A default set
// becomes one-element tuples (m), which answer for every tuple beginning with
// m; a specific tuple whose own set lacks a member of the default therefore
// gets an explicit false for it.
std::shared_ptr<FunctionValueImpl> membership_values(ExpressionFactory& ef, const FunctionValueImpl& values) {
    auto result = std::make_shared<FunctionValueImpl>(ef.make_boolean_constant(false));
    Node* true_node = ef.make_boolean_constant(true);
    Node* false_node = ef.make_boolean_constant(false);
    Node* default_set = values.default_value();
    for (const auto& [arguments, set] : values.assignments()) {
        for (Node* member : *set) {
            std::vector<Node*> tuple{member};
            tuple.insert(tuple.end(), arguments.begin(), arguments.end());
            result->add_assignment(tuple, true_node);
        }
        if (default_set == nullptr || arguments.empty()) continue;
        const std::unordered_set<Node*> own(set->begin(), set->end());
        for (Node* member : *default_set) {
            if (own.count(member) != 0) continue;
            std::vector<Node*> tuple{member};
            tuple.insert(tuple.end(), arguments.begin(), arguments.end());
            result->add_assignment(tuple, false_node);
        }
    }
    return result;
}

// What would make the set compiler take `refused`, an expression of a
// statement of `action` (of the problem when null) with an element that is
// no object: ground the actions when it is a parameter of the action, expand
// the quantifiers when it is a quantified variable; empty otherwise.
std::string what_to_do(ExpressionFactory& ef, Node* refused, const ActionImpl* action) {
    bool of_action = false;
    bool quantified = false;
    for_each_distinct_node(refused, [&](Node* n) {
        if (ef.is_parameter_reference(n)) {
            bool is_action_parameter = false;
            if (action != nullptr)
                for (const auto& p : action->parameters())
                    is_action_parameter = is_action_parameter || ef.make_parameter_reference(p) == n;
            if (is_action_parameter)
                of_action = true;
            else
                quantified = true;
        }
        return NodeVisit::Descend;
    });
    if (of_action) return "ground the actions first (the action-grounder transformer)";
    if (quantified) return "expand the quantifiers first (the forall-compiler transformer)";
    return "";
}

// Whether writes at `a` and `b`, times of an action's run or of the
// problem, may fall at one instant: at one time, or at start + x and end -
// y at a duration x + y that `limits` allow (any duration when they are
// unknown). A time of another form may fall anywhere.
bool may_meet(ExpressionFactory& ef, Node* a, Node* b, const std::optional<DurationLimits>& limits) {
    if (a == b) return true;
    std::pair<bool, rational> x, y;
    try {
        x = timing(ef, a);
        y = timing(ef, b);
    } catch (const InternalError&) {
        return true;
    }
    if (x.first == y.first) return x.second == y.second;
    return !limits || limits->allows(x.second + y.second);
}

// The time of a write: its point, the start for one without a time; null
// for one over an interval.
Node* write_time(ExpressionFactory& ef, Node* statement) {
    if (!ef.is_temporal_expression(statement)) return ef.make_start_anchor();
    Node* interval = statement->child(0);
    return ef.is_point_interval(interval) ? interval->child(0) : nullptr;
}

// Whether a user type of `problem` owns a set fluent or constant, or an
// action whose statements name one.
bool user_types_hold_sets(const ProblemInstanceImpl& problem) {
    const ExpressionFactory& ef = problem.env().expression_factory;
    auto is_set = [&](Node* n) {
        if (ef.is_fluent_reference(n)) return ef.get_fluent_from_reference(n)->type()->is_set();
        if (ef.is_constant_reference(n)) return ef.get_constant_from_reference(n)->type()->is_set();
        return false;
    };
    for (const auto& [_, type] : problem.user_types) {
        if (type->has_sets()) return true;
        const bool reads = any_nested_action(*type, [&](const ActionImpl& action) {
            bool found = false;
            for (Node* e : action.expressions) {
                for_each_distinct_node(e, [&](Node* n) {
                    found = found || is_set(n);
                    return found ? NodeVisit::Stop : NodeVisit::Descend;
                });
                if (found) break;
            }
            return found;
        });
        if (reads) return true;
    }
    return false;
}

}  // namespace

SetCompiler::SetCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem, CallerNames names)
    : BasicTransformer(problem), names_(std::move(names)) {}

SetCompiler::~SetCompiler() = default;

void SetCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;
    auto boolean = mf.make_boolean_type();
    // The members of user types are kept as they are: a set they own or an
    // action of theirs that reads a set would stay, or be half compiled.
    if (user_types_hold_sets(problem))
        throw InternalError("Set compiler cannot be applied to a problem whose user types own sets or actions "
                            "that read them: flatten it first (the flattener transformer)");

    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);

    ExpressionSetCompiler::FluentReplacements fluent_replacements;
    ExpressionSetCompiler::ConstantReplacements constant_replacements;
    // Element parameters avoid the symbols and the other parameters.
    FreshNames names(&problem);

    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [_, c] : problem.constants) {
        if (!c->type()->is_set()) {
            constants.push_back(c);
            continue;
        }
        auto element_type = std::static_pointer_cast<SetTypeBase>(c->type())->type();
        auto copies = copy_parameters(c->parameters());
        std::vector<std::shared_ptr<ParameterImpl>> parameters{
            std::make_shared<ParameterImpl>(names.parameter("st", copies), element_type)};
        parameters.insert(parameters.end(), copies.begin(), copies.end());
        const auto& values = c->all_values().at("");
        auto replacement = mf.make_constant(c->name(), boolean, {}, parameters, {{"", membership_values(ef, *values)}});
        constant_replacements[c] = replacement;
        constants.push_back(replacement);
    }

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    for (const auto& [_, f] : problem.fluents) {
        if (!f->type()->is_set()) {
            fluents.push_back(f);
            continue;
        }
        auto element_type = std::static_pointer_cast<SetTypeBase>(f->type())->type();
        if (!element_type->is_finite_domain())
            throw InternalError("Infinite sets are not supported: ") << f->type()->reference_name();
        auto parameters = copy_parameters(f->parameters());
        parameters.push_back(std::make_shared<ParameterImpl>(names.parameter("_st", parameters), element_type));
        auto replacement = mf.make_fluent(f->name(), boolean, {}, parameters);
        fluent_replacements[f] = replacement;
        fluent_back_map[replacement] = f;
        fluents.push_back(replacement);
    }

    // The other metrics are rebuilt below in the input's order.
    std::vector<std::shared_ptr<PlanQualityMetric>> other_metrics;
    auto cost_metric = split_action_cost_metric(problem, other_metrics, "Multiple MINIMIZE_ACTION_COST metrics");

    ExpressionSetCompiler set_compiler(env, fluent_replacements, constant_replacements, problem.instance_map);
    ExpressionSetCompiler whole_set_compiler(env, fluent_replacements, constant_replacements, problem.instance_map,
                                             true);
    ExpressionSimplifier simplifier(env);
    // Folded, but keeping what each statement reads (`(l2 in held) or true`
    // reads held(l2)).
    auto rewrite = [&](Node* e) { return fold_keeping_reads(ef, simplifier, set_compiler(e).expression); };
    auto rewrite_whole = [&](Node* e) { return fold_keeping_reads(ef, simplifier, whole_set_compiler(e).expression); };
    // A statement of `action` (of the problem when null) through `how`; a
    // refused expression names the statement and what to do.
    auto as_written = [&](Node* e) { return names_.expression ? names_.expression(e) : e; };
    auto rewrite_statement = [&](Node* statement, const std::shared_ptr<ActionImpl>& action, const auto& how) {
        try {
            return how(statement);
        } catch (const InternalError&) {
            Node* refused = set_compiler.refused() != nullptr ? set_compiler.refused() : whole_set_compiler.refused();
            if (refused == nullptr) throw;
            InternalError error("");
            error << "Set compiler is not able to handle this expression: " << print_expression(as_written(refused))
                  << " (in the statement " << print_expression(as_written(statement));
            if (action) error << " of the action " << (names_.action ? names_.action(action) : action->name());
            const std::string advice = what_to_do(ef, refused, action.get());
            if (!advice.empty()) error << "; " << advice;
            error << ")";
            throw error;
        }
    };
    // Two writes of one set fluent at one instant are a double effect, which
    // no run holds. Written element by element, two writes of one set
    // fluent (whatever its arguments) that may meet, of an action (at the
    // durations `limits` allow, all when null) or of the problem, each write
    // every element, so that they meet on each element where they meet on
    // the set (`held := held union {o1}` and `held := held union {o2}` at
    // one instant both write held(o1) and held(o2)).
    auto meeting_writes = [&](const std::vector<Node*>& statements, const std::optional<DurationLimits>& limits) {
        std::unordered_map<const FluentImpl*, std::vector<Node*>> writes;
        for (Node* e : statements) {
            Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
            if (!ef.is_assign(body) || !ef.is_fluent_reference(body->child(0))) continue;
            const FluentImpl* fluent = ef.get_fluent_from_reference(body->child(0)).get();
            if (fluent->type()->is_set()) writes[fluent].push_back(e);
        }
        std::unordered_set<Node*> meeting;
        for (const auto& [_, of_one] : writes) {
            for (std::size_t i = 0; i < of_one.size(); ++i) {
                for (std::size_t j = i + 1; j < of_one.size(); ++j) {
                    Node* a = write_time(ef, of_one[i]);
                    Node* b = write_time(ef, of_one[j]);
                    if (a != nullptr && b != nullptr && !may_meet(ef, a, b, limits)) continue;
                    meeting.insert(of_one[i]);
                    meeting.insert(of_one[j]);
                }
            }
        }
        return meeting;
    };

    // Appends the statements `rewritten` splits into, each timed one
    // recorded as compiled from `input` (an untimed one could be read as an
    // expression of another statement).
    auto record_split = [&](Node* rewritten, Node* input, std::vector<Node*>& out) {
        const std::size_t first = out.size();
        append_split_assignments(ef, rewritten, out);
        for (std::size_t i = first; i < out.size(); ++i)
            if (ef.is_temporal_expression(out[i])) statement_back_map.emplace(out[i], input);
    };

    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
    InterruptionPoll poll;
    for (const auto& [_, a] : problem.actions) {
        poll();
        if (!a->simulated_effects().empty())
            throw InternalError("Set compiler cannot be applied to problem with simulated effects");
        // The rebuilt action owns new parameter objects; references to the
        // input action's parameters are moved onto them. (Plain names, not a
        // structured binding, since the lambda below captures them.)
        auto fresh = fresh_parameters(ef, a->parameters());
        auto& parameters = fresh.parameters;
        auto& renaming = fresh.map;
        ExpressionSubstituter rename(env, renaming, {}, false);
        auto rebuild = [&](Node* e) { return renaming.empty() ? rewrite(e) : rename(rewrite(e)); };
        auto rebuild_whole = [&](Node* e) { return renaming.empty() ? rewrite_whole(e) : rename(rewrite_whole(e)); };

        const std::vector<Node*> statements(a->expressions.begin(), a->expressions.end());
        std::optional<DurationLimits> limits;
        if (!a->is_temporally_uncertain(true)) {
            try {
                limits = constant_duration_limits(env, duration_constraints(env, *a));
            } catch (const InternalError&) {
                // A constraint of another form: any duration.
            }
        }
        const auto whole = meeting_writes(statements, limits);
        std::vector<Node*> expressions;
        for (Node* e : statements) {
            Node* rewritten = whole.count(e) != 0 ? rewrite_statement(e, a, rebuild_whole)
                                                  : rewrite_statement(e, a, rebuild);
            record_split(rewritten, e, expressions);
        }
        auto rebuilt = mf.make_action(a->name(), {}, a->is_process(), parameters, expressions, {});
        action_forward_map[a] = rebuilt;
        action_back_map[rebuilt] = a;
        actions.push_back(rebuilt);
        if (cost_metric) costs.emplace(rebuilt, rebuild(action_cost(*cost_metric, a)));
    }

    std::vector<Node*> expressions;
    const std::vector<Node*> statements(problem.expressions.begin(), problem.expressions.end());
    const auto whole = meeting_writes(statements, std::nullopt);
    for (Node* e : statements) {
        poll();
        Node* rewritten = whole.count(e) != 0 ? rewrite_statement(e, nullptr, rewrite_whole)
                                              : rewrite_statement(e, nullptr, rewrite);
        record_split(rewritten, e, expressions);
    }

    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [first, second] : problem.label_orderings) {
        // Rewrite the earlier label first: argument evaluation order is unspecified.
        Node* before = rewrite(first);
        orderings.emplace_back(before, rewrite(second));
    }

    auto metrics = rebuild_metrics(problem, costs, rewrite);

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              orderings, metrics);
}

Node* SetCompiler::in_input_terms(Node* statement) const {
    auto found = statement_back_map.find(statement);
    return found == statement_back_map.end() ? statement : found->second;
}

BasicTransformer::ActionTuple SetCompiler::map_back(std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action,
                                                    std::vector<Node*> params) const {
    auto it = action_back_map.find(action);
    if (it == action_back_map.end()) throw InternalError(kSetCompilerUnknownAction);
    return {nullptr, it->second, params};
}

std::vector<BasicTransformer::ActionImage> SetCompiler::map_forward(std::shared_ptr<InstanceImpl>,
                                                                    std::shared_ptr<ActionImpl> action,
                                                                    std::vector<Node*> params) const {
    auto it = action_forward_map.find(action);
    if (it == action_forward_map.end()) throw InternalError(kSetCompilerUnknownAction);
    return {ActionImage{nullptr, it->second, params, nullptr}};
}

Node* SetCompiler::map_back_post_condition(Node* post_condition) const {
    if (post_condition == nullptr) return nullptr;
    ExpressionFactory& ef = input_problem->env().expression_factory;
    // A single equality is read as a conjunction of one.
    std::vector<Node*> conjuncts = post_condition_conjuncts(ef, post_condition);

    std::vector<Node*> kept;
    // Set fluent reference -> its elements found true, in order. A reference
    // met only with false elements keeps an empty list: its set is empty.
    std::unordered_map<Node*, std::vector<Node*>> groups;
    for (Node* c : conjuncts) {
        // Only equalities are regrouped; any other conjunct stays as it is.
        if (c->arity != 2 || c->child(0)->arity == 0) {
            kept.push_back(c);
            continue;
        }
        Node* reference = c->child(0);
        auto it = fluent_back_map.find(ef.get_fluent_from_reference(reference));
        if (it == fluent_back_map.end()) {
            kept.push_back(c);
            continue;
        }
        const bool member = ef.get_boolean_constant(c->child(1));
        std::vector<Node*> arguments(reference->begin(), reference->end() - 1);
        Node* set_reference = ef.make_fluent_reference(it->second, arguments);
        auto& group = groups[set_reference];
        if (member) group.push_back(reference->child(reference->arity - 1));
    }
    for (const auto& [set_reference, elements] : groups) {
        kept.push_back(ef.make_equals(set_reference, ef.make_set_constant(elements)));
    }
    return ef.make_and(kept);
}

std::shared_ptr<Plan> SetCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            auto it = action_back_map.find(step.action);
            if (it != action_back_map.end())
                return PlanStepContent{it->second, step.parameters, map_back_post_condition(step.post_condition),
                                       nullptr};
            // The actions of user types are the input's own, called on their
            // objects; its top-level actions were all rebuilt.
            auto top_level = input_problem->actions.find(step.action ? step.action->name() : "");
            const bool rebuilt = top_level != input_problem->actions.end() && top_level->second == step.action;
            if (rebuilt || !declares_action(*input_problem, step.action))
                throw InternalError("Found an action that is unknown to ") << "the set compiler!";
            return PlanStepContent{step.action, step.parameters, map_back_post_condition(step.post_condition),
                                   step.instance};
        },
        kSetCompilerPlanKindMessage);
}

std::shared_ptr<TimeTriggeredPlan> SetCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_actions_forward(plan, action_forward_map, kSetCompilerUnknownAction, kSetCompilerPlanKindMessage);
}

}  // namespace ruvel::model
