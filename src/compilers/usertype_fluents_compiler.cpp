/*
 * Replaces each fluent that holds an object by a Boolean fluent with the object as an extra last
 * parameter, and translates plans for the new problem back to the input's terms. The substituter
 * first swaps a reference for a Boolean one that still lacks its last argument; assignments and
 * comparisons with an object then supply it by running through the instances. References still
 * incomplete after that are expanded into a disjunction over objects by rewrite_statement, or
 * refused by the call operator. do_computation applies this to ground actions, problem statements,
 * orderings and metrics, and records which new fluent and action stands for which old one. Mapping
 * back reads those records, so it needs the computation done first.
 */
#include "compilers/usertype_fluents_compiler.h"

#include <cstdint>
#include <sstream>
#include <string>

#include "compilers/expression_fun_apply.h"
#include "compilers/fresh_names.h"
#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model {

// The substituter.

UserTypeFluentsSubstituter::UserTypeFluentsSubstituter(
    Environment& env, const std::unordered_map<Node*, Node*>& references_map,
    const std::vector<std::shared_ptr<InstanceImpl>>& problem_instances)
    : ExpressionIdentity(env), references_map(references_map), problem_instances(problem_instances) {
    // The map's values are references without arguments; only their fluents are kept, as raw
    // pointers, so that is_incomplete can tell a fluent made by this compilation from a Boolean
    // fluent of the input.
    for (const auto& [_, boolean_reference] : references_map) {
        boolean_fluents.insert(env.expression_factory.get_fluent_from_reference(boolean_reference).get());
    }
}

UserTypeFluentsSubstituter::~UserTypeFluentsSubstituter() = default;

namespace {

// Shared by each refusal of a read, whether found by the call operator, by rewrite_statement or by
// an expansion with too many choices.
constexpr const char* kReadRefusal =
    "The UserTypeFluentsSubstituter supports a user-type fluent only as the target of an assignment of an object, "
    "compared with an object or read in a condition";

// The most choices of objects a condition is expanded over: each is a
// disjunct of the result.
constexpr std::uint64_t kMostChoices = std::uint64_t(1) << 16;

// Connectives are not expanded themselves: rewrite_statement goes on to their operands, so each
// disjunction over objects stays as small as the single comparison that needs it.
bool is_connective(ExpressionFactory& ef, Node* n) {
    return ef.is_and(n) || ef.is_or(n) || ef.is_not(n) || ef.is_imply(n) || ef.is_iff(n) || ef.is_forall(n);
}

// Whether `n` is a condition that is no connective: a comparison, a test of
// a set or a Boolean fluent or constant.
bool is_condition_atom(ExpressionFactory& ef, Node* n) {
    if (ef.is_equals(n) || ef.is_lt(n) || ef.is_le(n) || ef.is_gt(n) || ef.is_ge(n) || ef.is_in(n) || ef.is_subset(n))
        return true;
    // A reference counts only when its type is Boolean; a numeric one is a value inside some
    // condition, and a disjunction could not take its place.
    if (ef.is_fluent_reference(n)) return ef.get_fluent_from_reference(n)->type()->is_boolean();
    if (ef.is_constant_reference(n)) return ef.get_constant_from_reference(n)->type()->is_boolean();
    return false;
}

}  // namespace

// The strict entry, for expressions that are not statements, such as costs, metrics and orderings.
// Nothing is expanded here: a reference still without its object makes the whole call fail, even
// inside a comparison of two fluents.
Node* const& UserTypeFluentsSubstituter::operator()(Node* e) const {
    Node* const& result = ExpressionIdentity::operator()(e);
    if (Node* read = first_incomplete(result)) refuse_read(e, read);
    return result;
}

// Detects a swapped reference by its argument count. If at(r) becomes a Boolean fluent with two
// parameters, the reference at(r) has one argument and is incomplete, while at(r, l1) has two and
// is finished.
bool UserTypeFluentsSubstituter::is_incomplete(Node* n) const {
    ExpressionFactory& ef = factory();
    if (!ef.is_fluent_reference(n)) return false;
    auto fluent = ef.get_fluent_from_reference(n);
    return boolean_fluents.count(fluent.get()) != 0 && n->arity != fluent->parameters().size();
}

// Returns the first incomplete reference in or under `n`, or null. Answers are kept in
// incomplete_in_ between calls, which holds as long as boolean_fluents does not change after the
// constructor has filled it.
Node* UserTypeFluentsSubstituter::first_incomplete(Node* n) const {
    // Post order over an explicit stack, each node's answer kept: a node
    // holds the first read its children hold, in their order.
    std::vector<std::pair<Node*, bool>> pending{{n, false}};
    while (!pending.empty()) {
        auto [x, children_done] = pending.back();
        pending.pop_back();
        // A node shared by several parents can be on the stack more than once; the later entries
        // find the answer already there.
        if (incomplete_in_.count(x) != 0) continue;
        // An incomplete reference is its own answer, and its arguments are not searched.
        if (is_incomplete(x)) {
            incomplete_in_.emplace(x, x);
            continue;
        }
        if (!children_done) {
            // The node goes back under its children, so when it is popped again each child has an
            // answer and the at() below cannot fail.
            pending.emplace_back(x, true);
            for (std::size_t i = x->arity; i > 0; --i)
                if (incomplete_in_.count(x->child(i - 1)) == 0) pending.emplace_back(x->child(i - 1), false);
            continue;
        }
        Node* found = nullptr;
        for (Node* child : *x) {
            found = incomplete_in_.at(child);
            if (found != nullptr) break;
        }
        incomplete_in_.emplace(x, found);
    }
    return incomplete_in_.at(n);
}

// Unlike the refusals in rewrite_statement, this one puts the whole expression into the message
// itself, since the callers of the call operator add no place.
void UserTypeFluentsSubstituter::refuse_read(Node* e, Node* read) const {
    refused = Refused::Read;
    refused_part = read;
    std::ostringstream place;
    place << "in " << print_expression(e);
    throw error_with_place<InternalError>(kReadRefusal, place.str());
}

// Rewrites one statement in two passes: the bottom-up walk, then the expansion of conditions that
// still hold incomplete references. The first pass calls the base class operator on purpose, as
// this class's own would refuse those references before they could be expanded.
Node* UserTypeFluentsSubstituter::rewrite_statement(Node* statement) const {
    ExpressionFactory& ef = factory();
    Node* rewritten = ExpressionIdentity::operator()(statement);
    // The conditions to expand; a read anywhere else is refused. Connectives
    // are walked through to the conditions they join, an assignment to a
    // Boolean fluent through its value.
    std::unordered_map<Node*, Node*> expanded;
    std::vector<Node*> pending{rewritten};
    // Records the part before throwing: what_to_do reads it afterwards, and the compiler's wrapper
    // adds the statement to the message.
    auto refuse_if_read = [&](Node* part) {
        if (Node* read = first_incomplete(part)) {
            refused = Refused::Read;
            refused_part = read;
            throw InternalError(kReadRefusal);
        }
    };
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        // Parts without an incomplete reference are left as they are, and a condition reached by
        // two paths is expanded once.
        if (first_incomplete(n) == nullptr || expanded.count(n) != 0) continue;
        // The first child of a temporal expression is its timing, where a disjunction has no
        // meaning; only the second can hold conditions.
        if (ef.is_temporal_expression(n)) {
            refuse_if_read(n->child(0));
            pending.push_back(n->child(1));
        } else if (is_connective(ef, n)) {
            pending.insert(pending.end(), n->begin(), n->end());
        } else if (ef.is_assign(n) && ef.is_fluent_reference(n->child(0)) &&
                   ef.get_fluent_from_reference(n->child(0))->type()->is_boolean()) {
            // The target names what is written, so it must be complete already; only the assigned
            // value may be a condition to expand.
            refuse_if_read(n->child(0));
            pending.push_back(n->child(1));
        } else if (is_condition_atom(ef, n)) {
            expanded.emplace(n, expand_over_objects(n));
        } else {
            // This branch always throws: `n` was found above to hold an incomplete reference, and
            // it is no place where a condition could stand.
            refuse_if_read(n);
        }
    }
    // The conditions are replaced together in a single substitution, after the search, so the walk
    // above never meets its own results.
    if (expanded.empty()) return rewritten;
    return ExpressionSubstituter(env_, expanded, {}, false)(rewritten);
}

// Turns a condition into a disjunction over the objects its incomplete references may hold. With
// at == goal and the objects l1 and l2 there are four choices; the two mixed ones compare l1 with
// l2 and drop out as false, which leaves (at(l1) and goal(l1)) or (at(l2) and goal(l2)).
Node* UserTypeFluentsSubstituter::expand_over_objects(Node* atom) const {
    ExpressionFactory& ef = factory();
    std::vector<Node*> reads;
    // Each distinct reference is collected once, so a fluent that occurs twice in the condition
    // gets the same object in both places.
    for_each_distinct_node(atom, [&](Node* n) {
        if (!is_incomplete(n)) return NodeVisit::Descend;
        reads.push_back(n);
        return NodeVisit::Skip;
    });
    // The objects each read may hold: the instances of its fluent's type,
    // subtypes included (the type of the boolean fluent's last parameter).
    std::vector<std::vector<Node*>> domains;
    std::uint64_t choices = 1;
    for (Node* read : reads) {
        auto type = ef.get_fluent_from_reference(read)->parameters().back()->type();
        auto& objects = domains.emplace_back();
        for (const auto& instance : problem_instances)
            if (is_value_of(instance->type(), type)) objects.push_back(ef.make_instance_reference(instance));
        // A fluent with no object to hold satisfies no condition, so the whole condition is false
        // whatever the other references may hold.
        if (objects.empty()) return ef.make_boolean_constant(false);
        // Dividing the limit rather than multiplying the choices keeps the test free of overflow.
        // The limit is 65536: two references with 256 objects each pass, since 256 is not above
        // 65536 / 256, while two with 300 each fail, since 300 is above 218.
        if (choices > kMostChoices / objects.size()) {
            refused = Refused::Read;
            refused_part = read;
            throw InternalError(kReadRefusal) << ": the condition " << print_expression(atom)
                                              << " reads too many objects at once to be expanded";
        }
        choices *= objects.size();
    }
    ExpressionSimplifier simplifier(env_);
    std::vector<Node*> disjuncts;
    // One index into each domain, counted up like the digits of a number. Two references with 2
    // and 3 objects go through (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
    std::vector<std::size_t> choice(reads.size(), 0);
    for (std::uint64_t k = 0; k < choices; ++k) {
        std::unordered_map<Node*, Node*> objects;
        std::vector<Node*> conjuncts;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            Node* object = domains[i][choice[i]];
            objects.emplace(reads[i], object);
            std::vector<Node*> arguments(reads[i]->begin(), reads[i]->end());
            arguments.push_back(object);
            // States that the fluent holds the chosen object; without this conjunct the disjunct
            // would be true for a choice that does not match the state.
            conjuncts.push_back(ef.make_fluent_reference(ef.get_fluent_from_reference(reads[i]), arguments));
        }
        // The condition itself, with the chosen objects standing where the incomplete references
        // were.
        conjuncts.push_back(ExpressionSubstituter(env_, objects, {}, false)(atom));
        Node* disjunct = simplifier(ef.make_and(conjuncts));
        // Only disjuncts that simplify to false are left out; one that simplifies to true must
        // stay, as it makes the whole condition true.
        if (!ef.is_boolean_constant(disjunct) || ef.get_boolean_constant(disjunct)) disjuncts.push_back(disjunct);
        // The next choice, the first read's object fastest.
        for (std::size_t i = 0; i < reads.size() && ++choice[i] == domains[i].size(); ++i) choice[i] = 0;
    }
    return simplifier(ef.make_or(disjuncts));
}

// Gives the reference to the object that `value` stands for, or null when it is neither an object
// nor a constant that simplifies to one. Callers use null to tell a value read from the state from
// a fixed one.
Node* UserTypeFluentsSubstituter::as_object(Node* value) const {
    ExpressionFactory& ef = factory();
    if (ef.is_instance_reference(value)) return value;
    if (!ef.is_constant_reference(value)) return nullptr;
    Node* held = ExpressionSimplifier(env_)(value);
    return ef.is_instance_reference(held) ? held : nullptr;
}

// Swaps the fluent and keeps the arguments, so the result for a user-type fluent lacks its last
// one until walk_assign, walk_equals or an expansion adds it. Other fluents keep their identity.
Node* UserTypeFluentsSubstituter::walk_fluent_reference(Node* n) const {
    ExpressionFactory& ef = factory();
    for (Node* argument : *n) {
        // A fluent, a quantified variable or a compound expression as an argument is refused here,
        // so an incomplete reference never has another one among its arguments.
        if (!ef.is_constant_reference(argument) && !ef.is_instance_reference(argument) && !ef.is_constant(argument)) {
            refused = Refused::Argument;
            refused_part = argument;
            throw InternalError("The UserTypeFluentsSubstituter works only with ") << "fluents with constant parameters!";
        }
    }
    auto fluent = ef.get_fluent_from_reference(n);
    // The map's keys are references without arguments, so one entry serves a fluent whatever it is
    // applied to.
    auto it = references_map.find(ef.make_fluent_reference(fluent, {}));
    if (it != references_map.end()) fluent = ef.get_fluent_from_reference(it->second);
    return ef.make_fluent_reference(fluent, rebuilt_children(n));
}

// An assignment of an object becomes a conjunction with one Boolean assignment for each possible
// object. With l1, l2 and l3, at := l2 gives at(l1) := false, at(l2) := true and at(l3) := false.
// The callers split the conjunction into separate statements.
Node* UserTypeFluentsSubstituter::walk_assign(Node* n) const {
    ExpressionFactory& ef = factory();
    Node* target = n->child(0);
    if (!ef.is_fluent_reference(target) || !ef.get_fluent_from_reference(target)->type()->is_user_defined())
        return ef.make_assign(child_result(n, 0), child_result(n, 1));
    Node* value = as_object(child_result(n, 1));
    if (value == nullptr) {
        // A constant holding an object is taken as that object.
        refused = Refused::Value;
        // The value as it stood before rewriting, so the message shows what the input says.
        refused_part = n->child(1);
        throw InternalError("The UserTypeFluentsSubstituter supports only constant value as ")
            << "right-value assignment!";
    }
    // Every instance of the fluent's type, subtypes included, is written, so
    // that exactly one of the booleans holds afterwards.
    auto fluent_type = ef.get_fluent_from_reference(target)->type();
    // The incomplete reference left by walk_fluent_reference; its arguments are the leading ones
    // of each assignment below.
    Node* rewritten = child_result(n, 0);
    auto boolean_fluent = ef.get_fluent_from_reference(rewritten);
    auto object = ef.get_instance_from_reference(value);
    std::vector<Node*> assignments;
    for (const auto& instance : problem_instances) {
        auto type = instance->type();
        if (!type->is_equal(fluent_type) && !type->is_derived_from(fluent_type, true)) continue;
        std::vector<Node*> arguments(rewritten->begin(), rewritten->end());
        arguments.push_back(ef.make_instance_reference(instance));
        assignments.push_back(
            ef.make_assign(ef.make_fluent_reference(boolean_fluent, arguments), ef.make_boolean_constant(instance == object)));
    }
    return ef.make_and(assignments);
}

// An assignment of an object in the body becomes its Boolean assignments,
// each a statement of the body, as at the top level.
Node* UserTypeFluentsSubstituter::walk_forall(Node* n) const {
    ExpressionFactory& ef = factory();
    std::vector<Node*> body;
    for (std::size_t i = 0; i < n->arity; ++i) append_split_assignments(ef, child_result(n, i), body);
    // The quantified variables are kept although no fluent in the body can take one as an
    // argument: walk_fluent_reference refuses those.
    return ef.make_forall(ef.get_parameters_from_forall(n), body);
}

// A comparison with an object tests each possible object: with l1 and l2, at == l2 becomes at(l1)
// == false and at(l2) == true. map_back_post_condition undoes this form.
Node* UserTypeFluentsSubstituter::walk_equals(Node* n) const {
    ExpressionFactory& ef = factory();
    Node* a = child_result(n, 0);
    Node* b = child_result(n, 1);
    Node* fluent_side = nullptr;
    Node* object_side = nullptr;
    // A constant holding an object is compared as that object.
    if (ef.is_fluent_reference(a) && (object_side = as_object(b)) != nullptr) {
        fluent_side = a;
    } else if (ef.is_fluent_reference(b) && (object_side = as_object(a)) != nullptr) {
        fluent_side = b;
    } else {
        // Covers ordinary comparisons as well as those between two user-type fluents. The latter
        // stay incomplete here and are left to expand_over_objects or refused.
        return ef.make_equals(a, b);
    }
    auto boolean_fluent = ef.get_fluent_from_reference(fluent_side);
    auto object = ef.get_instance_from_reference(object_side);
    // The values the fluent may hold: the instances of its type, subtypes
    // included (the type of the boolean fluent's last parameter). An object
    // outside them, of a base type, makes every test false.
    auto fluent_type = boolean_fluent->parameters().back()->type();
    std::vector<Node*> tests;
    for (const auto& instance : problem_instances) {
        if (!is_value_of(instance->type(), fluent_type)) continue;
        std::vector<Node*> arguments(fluent_side->begin(), fluent_side->end());
        arguments.push_back(ef.make_instance_reference(instance));
        tests.push_back(
            ef.make_equals(ef.make_fluent_reference(boolean_fluent, arguments), ef.make_boolean_constant(instance == object)));
    }
    return ef.make_and(tests);
}

// Describes the last refusal for the error message and, where another transformer can help, names
// it. It is meaningful only after a call has thrown; with nothing recorded it returns an empty
// string.
std::string UserTypeFluentsSubstituter::what_to_do(Node* statement, bool in_action) const {
    if (refused == Refused::Nothing || refused_part == nullptr) return "";
    ExpressionFactory& ef = factory();
    std::ostringstream printed;
    printed << print_expression(refused_part);
    const std::string part = printed.str();
    CheckContainsWalker reads_fluent(env_, ExpressionKind::FluentReference);
    if (refused == Refused::Value) {
        return "the value " + part + (reads_fluent(refused_part) ? " is read from the state" : " is not an object");
    }
    if (refused == Refused::Read) {
        // A value read through the object a fluent holds (not a condition):
        // a parameter that the fluent equals names the object, where the
        // free variable compiler makes one.
        const std::string cause = "the object " + part + " holds is read outside a condition";
        ExpressionFunApply applications(env_);
        // The timing is taken off first, since the check below looks at the statement itself.
        Node* inner = ef.is_temporal_expression(statement) ? statement->child(1) : statement;
        // The advice is given only inside an action, because a statement of the problem has no
        // parameters to move the read to.
        if (in_action && lifts_nested_reads(ef, applications, inner))
            return cause + ": make it a parameter of the action and ground the actions first (the "
                           "free-var-params-compiler and action-grounder transformers)";
        return cause;
    }
    // Top-level actions reach the substituter ground: a parameter left is a
    // quantifier's.
    if (ef.is_parameter_reference(refused_part))
        return "the argument " + part +
               " is a quantified variable: expand the quantifiers first (the forall-compiler transformer)";
    if (reads_fluent(refused_part) && in_action)
        return "the argument " + part +
               " is read from the state: make it a parameter of the action and ground the actions first (the "
               "free-var-params-compiler and action-grounder transformers)";
    if (reads_fluent(refused_part)) return "the argument " + part + " is read from the state";
    return "the argument " + part + " is not an object";
}

// The compiler.

namespace {

// A statement of `action` (of the problem when null) rewritten; a refusal of
// a part of it names the statement and what to do. (A refusal of a whole
// statement names it already.)
Node* rewrite_statement(const UserTypeFluentsSubstituter& substituter, Node* statement, const ActionImpl* action) {
    try {
        return substituter.rewrite_statement(statement);
    } catch (InternalError& error) {
        // A refusal that already names its expression passes through unchanged, so no place is
        // given twice.
        if (!substituter.refused_a_part()) throw;
        std::ostringstream place;
        place << "in the statement " << print_expression(statement);
        if (action != nullptr) place << " of the action " << action->name();
        const std::string advice = substituter.what_to_do(statement, action != nullptr);
        if (!advice.empty()) place << "; " << advice;
        // The error was caught by reference, so the bare throw below passes on this same object
        // with the added place.
        error.add_place(place.str());
        throw;
    }
}

}  // namespace

UserTypeFluentsCompiler::UserTypeFluentsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : LimitedTransformer(problem, {}) {}

UserTypeFluentsCompiler::~UserTypeFluentsCompiler() = default;

// The fluents come first, because the substituters need the finished reference map; the metrics
// come last, because they need the cost of each rebuilt action.
void UserTypeFluentsCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);
    auto user_types = problem_user_types(problem);

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    std::unordered_map<Node*, Node*> references;
    // The value parameter avoids the symbols and the fluent's parameters.
    FreshNames names(&problem);
    for (const auto& [_, f] : problem.fluents) {
        if (f->type()->kind() != TypeBase::USER_DEFINED) {
            fluents.push_back(f);
            continue;
        }
        auto parameters = copy_parameters(f->parameters());
        // The object parameter has to be the last one: walk_equals and expand_over_objects take
        // its type from back(), and map_back_post_condition cuts it off the end.
        parameters.push_back(std::make_shared<ParameterImpl>(names.parameter("ut", parameters), f->type()));
        // The new fluent keeps the old name, so printed statements and refusals still read like
        // the input.
        auto boolean_fluent = mf.make_fluent(f->name(), mf.make_boolean_type(), {}, parameters);
        fluents.push_back(boolean_fluent);
        new_to_old_fluents[boolean_fluent] = f;
        references[ef.make_fluent_reference(f, {})] = ef.make_fluent_reference(boolean_fluent, {});
    }

    // The other metrics are rebuilt below in the input's order.
    std::vector<std::shared_ptr<PlanQualityMetric>> other_metrics;
    auto cost_metric = split_action_cost_metric(problem, other_metrics, "Multiple MINIMIZE_ACTION_COST metrics");

    std::vector<std::shared_ptr<ActionImpl>> actions;
    std::unordered_map<std::shared_ptr<ActionImpl>, Node*> costs;
    for (const auto& [_, a] : problem.actions) {
        // Parameters must be gone by now, as walk_fluent_reference accepts only constants and
        // objects as arguments.
        if (a->has_parameters()) {
            InternalError error("UserTypeFluentsCompiler transformer only works with ground actions!");
            error << " The action " << a->name() << "(";
            const char* separator = "";
            for (const auto& p : a->parameters()) {
                error << separator << p->type()->reference_name() << " " << p->name();
                separator = ", ";
            }
            error << ") has parameters: ground the actions first (the action-grounder transformer)";
            throw error;
        }
        if (!a->simulated_effects().empty())
            throw InternalError("Usertype fluents compiler cannot be applied to problem with simulated effects");
        // A new substituter for each action starts with no recorded refusal and no kept answers
        // from the action before.
        UserTypeFluentsSubstituter substituter(env, references, instances);
        std::vector<Node*> expressions;
        for (Node* e : a->expressions)
            append_split_assignments(ef, rewrite_statement(substituter, e, a.get()), expressions);
        auto rebuilt = mf.make_action(a->name(), {}, a->is_process(), {}, expressions, {});
        actions.push_back(rebuilt);
        new_to_old_actions[rebuilt] = a;
        // The cost goes through the strict call operator, so it may compare a user-type fluent
        // with an object but not with another fluent.
        if (cost_metric) costs.emplace(rebuilt, substituter(action_cost(*cost_metric, a)));
    }
    // The actions of user types stay in their types, unchanged, and keep
    // their costs (rebuild_metrics).

    UserTypeFluentsSubstituter substituter(env, references, instances);
    std::vector<Node*> expressions;
    for (Node* e : problem.expressions)
        append_split_assignments(ef, rewrite_statement(substituter, e, nullptr), expressions);
    std::vector<std::pair<Node*, Node*>> orderings;
    for (const auto& [first, second] : problem.label_orderings) {
        Node* a = substituter(first);
        orderings.emplace_back(a, substituter(second));
    }
    auto metrics = rebuild_metrics(problem, costs, [&](Node* e) { return substituter(e); });

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                              orderings, metrics);
}

// Reads Boolean equalities back as equalities of the old fluents: at(r, l1) == false and at(r, l2)
// == true becomes at(r) == l2. A step without a post-condition stays without one.
Node* UserTypeFluentsCompiler::map_back_post_condition(Node* post_condition) const {
    if (post_condition == nullptr) return nullptr;
    ExpressionFactory& ef = input_problem->env().expression_factory;
    // A single equality is read as a conjunction of one.
    std::vector<Node*> conjuncts = post_condition_conjuncts(ef, post_condition);
    std::vector<Node*> kept;
    for (Node* c : conjuncts) {
        // Only equalities over a boolean fluent are read back; any other
        // conjunct stays as it is.
        if (c->arity != 2 || c->child(0)->arity == 0) {
            // This also covers references without arguments, which cannot belong to a compiled
            // fluent, since those have at least the object parameter.
            kept.push_back(c);
            continue;
        }
        Node* reference = c->child(0);
        auto it = new_to_old_fluents.find(ef.get_fluent_from_reference(reference));
        if (it == new_to_old_fluents.end()) {
            kept.push_back(c);
            continue;
        }
        // A false entry only says which object is not held; the true entry already determines the
        // old fluent's value.
        if (!ef.get_boolean_constant(c->child(1))) continue;
        // The last argument is the object and moves to the right side of the equality; those
        // before it are the old fluent's own arguments.
        std::vector<Node*> arguments(reference->begin(), reference->end() - 1);
        kept.push_back(ef.make_equals(ef.make_fluent_reference(it->second, arguments),
                                      reference->child(reference->arity - 1)));
    }
    return ef.make_and(kept);
}

std::shared_ptr<Plan> UserTypeFluentsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStepContent& step) {
            // Rebuilt actions are ground, so their steps map back with no parameters and no
            // instance.
            auto it = new_to_old_actions.find(step.action);
            if (it != new_to_old_actions.end())
                return PlanStepContent{it->second, {}, map_back_post_condition(step.post_condition), nullptr};
            // The actions of user types are the input's own, called on their
            // objects; its top-level actions were all rebuilt.
            auto top_level = input_problem->actions.find(step.action ? step.action->name() : "");
            // An input action found here under its own name was replaced in the result, so a plan
            // for the result cannot contain it. Comparing the pointers as well lets an action of a
            // user type share a name with a top-level one.
            const bool rebuilt = top_level != input_problem->actions.end() && top_level->second == step.action;
            if (rebuilt || !declares_action(*input_problem, step.action))
                throw InternalError("Found an action that is unknown to ") << "the usertype fluents compiler!";
            // Only the post-condition needs translating here; the action, its parameters and its
            // instance already belong to the input problem.
            return PlanStepContent{step.action, step.parameters, map_back_post_condition(step.post_condition),
                                   step.instance};
        },
        std::string("Unknown plan kind to be converted by the ") + "usertype fluents compiler");
}

}  // namespace ruvel::model
