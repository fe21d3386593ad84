/*
 * Holds a planning problem's instances, labels and metrics, and answers questions about the
 * problem as a whole. Additions pass through has_name, so that instances, labels and declarations
 * share one set of names. Grounding runs through for_each_ground_fluent, which all_ground_fluents
 * wraps to make the references. The has_ checks search the problem's own statements first and then
 * go on to its members. The hash reads a part of what the equality compares, so problems that
 * compare equal also hash alike.
 */
#include "model/problem_instance.h"

#include <functional>
#include <unordered_map>
#include <ostream>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/closed_world.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace ruvel::model {

std::size_t NodePairHash::operator()(const std::pair<Node*, Node*>& p) const noexcept {
    std::uint64_t h = std::hash<Node*>{}(p.first);
    return hash_combine(h, std::hash<Node*>{}(p.second));
}

// The factory is held weakly, so a problem does not keep it alive; the destructor has to lock it
// before use.
ProblemInstanceImpl::ProblemInstanceImpl(Environment& env)
    : EnvObject(env), TypeScope(env), ExpressionScope(env), factory(env.model_factory->get_shared_ptr()) {}

ProblemInstanceImpl::~ProblemInstanceImpl() {
    // Only a problem marked by set_shared is taken out of the factory. When the factory is already
    // gone, lock() gives null and there is nothing to take it out of.
    if (registered) {
        if (auto f = factory.lock()) f->remove_problem_instance(this);
    }
}

bool ProblemInstanceImpl::has_name(const std::string& name) const {
    return has_action(name) || has_user_type(name) || has_label(name) || has_fluent(name) || has_constant(name) ||
           has_instance(name);
}

// The name is tested against members of every kind, so an instance cannot take the name of a
// fluent or a label either. The test comes first because emplace would silently keep the old
// entry.
void ProblemInstanceImpl::add_instance(std::shared_ptr<InstanceImpl> instance) {
    if (has_name(instance->name())) {
        throw RedefinitionError("") << "Instance '" << instance->name() << "' already defined";
    }
    instance_map.emplace(instance->name(), instance);
}

void ProblemInstanceImpl::add_label(const std::string& name, Node* expression) {
    if (has_name(name)) throw RedefinitionError("") << "Label '" << name << "' already defined";
    labels.emplace(name, expression);
}

// The pair is directed: (a, b) and (b, a) are two entries, while adding (a, b) twice leaves one.
void ProblemInstanceImpl::add_labels_ordering(Node* first, Node* second) {
    label_orderings.emplace(first, second);
}

void ProblemInstanceImpl::add_metric(std::shared_ptr<PlanQualityMetric> metric) {
    metrics.push_back(std::move(metric));
}

// Costs of all actions gather in one metric: the first call makes it, and later calls find it by
// its kind and return before a second one could be made. The kind is also what justifies the
// static_cast.
void ProblemInstanceImpl::add_action_cost(std::shared_ptr<ActionImpl> action, Node* cost) {
    for (const auto& m : metrics) {
        if (m->kind == MINIMIZE_ACTION_COST) {
            static_cast<MinimizeActionCost&>(*m).add_cost(std::move(action), cost);
            return;
        }
    }
    auto m = std::make_shared<MinimizeActionCost>();
    m->add_cost(std::move(action), cost);
    metrics.push_back(std::move(m));
}

const ProblemInstanceImpl::InstanceMap& ProblemInstanceImpl::instances(std::shared_ptr<TypeBase> type) const {
    auto cached = instance_cache.find(type);
    if (cached != instance_cache.end()) return cached->second;
    // The entry is made before the search, so a type without instances is remembered too, as an
    // empty map. References handed out earlier stay valid, because std::map does not move its
    // entries when others are added.
    auto& entry = instance_cache[type];
    for (const auto& [name, instance] : instance_map) {
        if (is_value_of(instance->type(), type)) entry.emplace(name, instance);
    }
    return entry;
}

// Fluents are checked as their turn comes, so a visitor may already have been called for earlier
// fluents when a later one raises an error. A fluent whose two parameters have 3 and 4 values is
// visited 12 times.
void ProblemInstanceImpl::for_each_ground_fluent(bool booleans_only, const GroundFluentVisitor& visit) {
    // Only the problem's own fluents are grounded below, so a user type with members of its own is
    // refused rather than passed over.
    for (const auto& [_, t] : user_types) {
        if (!t->actions.empty() || !t->user_types.empty() || !t->fluents.empty()) {
            throw InvalidParameterError("The problem instance is not flat!");
        }
    }
    // The domain of each parameter type, gathered once for every fluent.
    DomainCache domains;
    for (const auto& entry : fluents) {
        const auto& fluent = entry.second;
        if (booleans_only && !fluent->type()->is_boolean()) continue;
        // A fluent without parameters has exactly one reference, with no arguments. It is settled
        // before shared_from_this, which throws when no shared pointer owns the problem.
        if (!fluent->has_parameters()) {
            visit(fluent, {});
            continue;
        }
        // Grounding reads the problem through a shared owner.
        auto self = shared_from_this();
        std::vector<std::shared_ptr<TypeBase>> types;
        for (const auto& p : fluent->parameters()) {
            auto t = p->type();
            if (!t->is_finite_domain()) {
                throw InvalidParameterError("The problem instance contains a non-groundable fluent.");
            }
            // Made in parameter order, so that a type without a domain fails before a later unbounded one.
            if (domains.count(t.get()) == 0) domains.emplace(t.get(), FiniteDomain(env_, self->instance_map, t));
            types.push_back(std::move(t));
        }
        const bool counted = for_each_value_tuple(env_, self->instance_map, domains, types,
                                                  [&](const std::vector<Node*>& args) { visit(fluent, args); });
        if (!counted) {
            throw InvalidParameterError("The number of ground references of fluent ")
                << fluent->name() << " does not fit 64 bits";
        }
    }
}

// The result is a set and loses the visiting order; a caller that needs the order uses
// for_each_ground_fluent. The poll runs before each reference is made, as their number is the
// product of the domain sizes.
std::unordered_set<Node*> ProblemInstanceImpl::all_ground_fluents(bool booleans_only) {
    auto& ef = env_.expression_factory;
    std::unordered_set<Node*> result;
    InterruptionPoll poll;
    for_each_ground_fluent(booleans_only, [&](const std::shared_ptr<FluentImpl>& fluent, const std::vector<Node*>& args) {
        poll();
        result.insert(ef.make_fluent_reference(fluent, args));
    });
    return result;
}

namespace {

// Finds a node of whichever kind is given, not just Contains, and stops at the first expression
// that has one.
bool any_contains(Environment& env, const ExpressionScope& scope, ExpressionKind kind) {
    CheckContainsWalker walker(env, static_cast<int>(kind));
    for (Node* e : scope.expressions) {
        if (walker(e)) return true;
    }
    return false;
}

}  // namespace

bool ProblemInstanceImpl::has_contains() const {
    if (any_contains(env_, *this, ExpressionKind::Contains)) return true;
    InterruptionPoll poll;
    for (const auto& [_, a] : actions) {
        poll();
        if (any_contains(env_, *a, ExpressionKind::Contains)) return true;
    }
    return false;
}

// Statements at problem level are searched here, while actions and user types answer for
// themselves through their own has_forall.
bool ProblemInstanceImpl::has_forall() const {
    if (any_contains(env_, *this, ExpressionKind::Forall)) return true;
    InterruptionPoll poll;
    for (const auto& [_, a] : actions) {
        poll();
        if (a->has_forall()) return true;
    }
    for (const auto& [_, t] : user_types) {
        if (t->has_forall()) return true;
    }
    return false;
}

// Change counts as continuous when an expression mentions Time; actions and user types again
// answer for themselves.
bool ProblemInstanceImpl::has_continuous_change() const {
    if (any_contains(env_, *this, ExpressionKind::Time)) return true;
    InterruptionPoll poll;
    for (const auto& [_, a] : actions) {
        poll();
        if (a->has_continuous_change()) return true;
    }
    for (const auto& [_, t] : user_types) {
        if (t->has_continuous_change()) return true;
    }
    return false;
}

namespace {

// Takes the names alone, not the objects. That keeps the hash in step with same_members, which
// demands equal names as well as identical objects.
template <typename Map>
std::uint64_t hash_keys(std::uint64_t seed, const Map& m) {
    std::hash<std::string> h;
    for (const auto& [name, _] : m) seed = hash_combine(seed, h(name));
    return seed;
}

// Same names bound to the same objects.
template <typename Map>
bool same_members(const Map& a, const Map& b) {
    // Equal sizes let the loop below test the end of one map only. Both maps are walked side by
    // side, so they must keep their keys in the same order.
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.get() != j->second.get()) return false;
    }
    return true;
}

}  // namespace

// Labels, label orderings and metrics are left out: problems that differ only there get the same
// hash, and ProblemInstanceEquality tells them apart.
std::size_t ProblemInstanceHash::operator()(const ProblemInstanceImpl* p) const noexcept {
    std::uint64_t seed = 0;
    seed = hash_keys(seed, p->instance_map);
    seed = hash_keys(seed, p->user_types);
    seed = hash_keys(seed, p->fluents);
    seed = hash_keys(seed, p->constants);
    seed = hash_keys(seed, p->actions);
    // The number of statements and the first and last few of them: walking
    // every statement of a large problem would cost a cache miss each, and
    // problems that differ only in the middle of their statements are rare.
    constexpr std::size_t ends = 16;
    const auto& statements = p->expressions;
    seed = hash_combine(seed, statements.size());
    std::size_t taken = 0;
    for (auto it = statements.begin(); it != statements.end() && taken < ends; ++it, ++taken)
        seed = hash_combine(seed, std::hash<Node*>{}(*it));
    // Statements already taken from the front are not taken again. With 40 statements the first 16
    // and the last 16 count; with 20 the first 16 and the last 4; with 10 all are taken from the
    // front and none from the end.
    const std::size_t from_end = statements.size() - taken < ends ? statements.size() - taken : ends;
    auto it = statements.rbegin();
    for (std::size_t i = 0; i < from_end; ++i, ++it) seed = hash_combine(seed, std::hash<Node*>{}(*it));
    return seed;
}

// Statements and metrics must match in order, position by position, while label orderings compare
// as sets. Statements and label expressions are compared by node pointer, so no expression is
// walked.
bool ProblemInstanceEquality::operator()(const ProblemInstanceImpl* a, const ProblemInstanceImpl* b) const noexcept {
    if (!same_members(a->instance_map, b->instance_map)) return false;
    if (!same_members(a->fluents, b->fluents)) return false;
    if (!same_members(a->user_types, b->user_types)) return false;
    if (!same_members(a->constants, b->constants)) return false;
    if (!same_members(a->actions, b->actions)) return false;
    if (a->expressions.size() != b->expressions.size()) return false;
    for (auto i = a->expressions.begin(), j = b->expressions.begin(); i != a->expressions.end(); ++i, ++j) {
        if (*i != *j) return false;
    }
    if (a->labels != b->labels) return false;
    if (a->label_orderings != b->label_orderings) return false;
    if (a->metrics.size() != b->metrics.size()) return false;
    for (std::size_t i = 0; i < a->metrics.size(); ++i) {
        if (!same_metric(*a->metrics[i], *b->metrics[i])) return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ProblemInstanceImpl>& problem) {
    // The text is meant to be read again.
    ReadableRationals readable(out);
    ModelNames names(out);
    print_type_scope(out, *problem);
    out << std::endl;
    for (const auto& [name, instance] : problem->instance_map) {
        out << "instance " << instance->type()->name() << " " << name << ";\n";
    }
    if (!problem->constants.empty()) {
        out << "\n";
        for (const auto& [_, c] : problem->constants) print_constant_values(out, *c);
    }
    // A closed world can yield statements even when the problem has none of its own, so both are
    // asked. The blank line waits for the finished list, which may turn out empty.
    if (!problem->expressions.empty() || has_closed_world(*problem)) {
        const std::vector<Node*> statements = written_out_statements(*problem);
        if (!statements.empty()) out << "\n";
        for (Node* e : statements) out << print_expression(e) << ";" << std::endl;
    }
    return out;
}

}  // namespace ruvel::model
