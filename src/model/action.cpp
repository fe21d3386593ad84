/*
 * Holds an action's name, parameters and simulated effects, and answers questions about its timing
 * and content by scanning the expressions of its scope. Nothing is cached, so each answer follows
 * the expressions as they are at the call. ActionHash and ActionEquality define when two actions
 * count as the same, and a registered action takes itself out of the factory when destroyed.
 */
#include "model/action.h"

#include <functional>
#include <ostream>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"

namespace ruvel::model {

ActionImpl::ActionImpl(Environment& env, const std::string& name, std::vector<std::string> path, bool is_process)
    : EnvObject(env),
      ExpressionScope(env),
      factory(env.model_factory->get_shared_ptr()),
      name_(name),
      path_(std::move(path)),
      is_process_(is_process) {}

// Only an action marked by set_shared is removed from the factory. The weak pointer is locked
// first because the factory may already be gone, and the removal runs in the destructor body,
// while the name, parameters and expressions can still be read.
ActionImpl::~ActionImpl() {
    if (registered) {
        if (auto f = factory.lock()) f->remove_action(this);
    }
}

// Parameter names feed ActionHash, so a parameter added while the action sits in a hashed
// container would leave it filed under an outdated hash.
void ActionImpl::add_parameter(std::shared_ptr<ParameterImpl> parameter) {
    parameters_.add(std::move(parameter), "action");
}

void ActionImpl::add_simulated_effect(std::shared_ptr<SimulatedEffectImpl> effect) {
    simulated_effects_.push_back(std::move(effect));
}

// The duration may be given bare or inside a temporal expression, whose second child is then the
// in-assignment.
bool ActionImpl::is_temporally_uncertain(bool strict) const {
    auto& ef = env_.expression_factory;
    for (Node* e : expressions) {
        Node* in_assign = nullptr;
        if (ef.is_in_assign(e)) in_assign = e;
        else if (ef.is_temporal_expression(e) && ef.is_in_assign(e->child(1))) in_assign = e->child(1);
        if (!in_assign) continue;
        if (!strict) return true;
        Node* interval = in_assign->child(1);
        // A point interval has a single bound, so its duration is certain.
        if (interval->arity < 2) return false;
        // Bounds are compared as nodes, not by numeric value: [3, 5] is uncertain and [3, 3] is
        // not.
        return interval->child(0) != interval->child(1);
    }
    return false;
}

namespace {

// A shifted anchor such as start + 2 is not bare, so the callers count it as an intermediate time.
bool is_bare_anchor(const ExpressionFactory& ef, Node* n) { return ef.is_start_anchor(n) || ef.is_end_anchor(n); }

}  // namespace

// The body of the timed expression is not examined, so a timed condition counts as well as an
// effect. The arity test keeps a point interval, which has one bound, from being read past its
// end.
bool ActionImpl::has_intermediate_effects() const {
    auto& ef = env_.expression_factory;
    for (Node* e : expressions) {
        if (!ef.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
        if (!is_bare_anchor(ef, interval->child(0))) return true;
        if (interval->arity > 1 && !is_bare_anchor(ef, interval->child(1))) return true;
    }
    return false;
}

std::unordered_set<Node*> ActionImpl::intermediate_expressions() const {
    auto& ef = env_.expression_factory;
    std::unordered_set<Node*> result;
    for (Node* e : expressions) {
        if (!ef.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
        bool first_inside = !is_bare_anchor(ef, interval->child(0));
        // For an assignment only the first bound decides; for anything else either bound can. A
        // condition over [start, start + 5] is therefore included through its second bound. What
        // is collected is the whole timed expression, not its body.
        if (ef.is_assign(e->child(1))) {
            if (first_inside) result.insert(e);
        } else if (first_inside || (interval->arity > 1 && !is_bare_anchor(ef, interval->child(1)))) {
            result.insert(e);
        }
    }
    return result;
}

namespace {

// Searches the scope's expressions only and stops at the first hit; simulated effects are not
// looked into.
bool scope_contains(Environment& env, const ExpressionScope& scope, ExpressionKind kind) {
    CheckContainsWalker walker(env, static_cast<int>(kind));
    for (Node* e : scope.expressions) {
        if (walker(e)) return true;
    }
    return false;
}

}  // namespace

// Continuous change is recognised by a time node occurring anywhere in the expressions, conditions
// included.
bool ActionImpl::has_continuous_change() const { return scope_contains(env_, *this, ExpressionKind::Time); }

bool ActionImpl::has_forall() const { return scope_contains(env_, *this, ExpressionKind::Forall); }

// The process flag and simulated effects are left out. Actions differing only there share a hash
// and are told apart by ActionEquality, while equal actions still hash alike, as equality
// requires.
std::size_t ActionHash::operator()(const ActionImpl* a) const noexcept {
    std::hash<std::string> h;
    std::uint64_t seed = h(a->name());
    for (const auto& p : a->path()) seed = hash_combine(seed, h(p));
    for (const auto& p : a->parameters()) seed = hash_combine(seed, h(p->name()));
    for (Node* e : a->expressions) seed = hash_combine(seed, std::hash<Node*>{}(e));
    return seed;
}

bool ActionEquality::operator()(const ActionImpl* a, const ActionImpl* b) const noexcept {
    if (a->name() != b->name() || a->path() != b->path()) return false;
    if (a->is_process() != b->is_process()) return false;
    if (!detail::same_parameters(a->parameters(), b->parameters())) return false;
    // The loop below tests only the first iterator for its end, so the sizes must match before
    // both advance together.
    if (a->expressions.size() != b->expressions.size()) return false;
    for (auto i = a->expressions.begin(), j = b->expressions.begin(); i != a->expressions.end(); ++i, ++j) {
        if (*i != *j) return false;
    }
    // Simulated effects cannot be compared by content: each is its own object.
    const auto& sa = a->simulated_effects();
    const auto& sb = b->simulated_effects();
    if (sa.size() != sb.size()) return false;
    // Position matters: the same effect objects added in another order make the actions unequal.
    for (std::size_t i = 0; i < sa.size(); ++i) {
        if (sa[i].get() != sb[i].get()) return false;
    }
    return true;
}

void print_action(std::ostream& out, const ActionImpl& action) {
    // The header names the parameters as the model does; so does the body.
    ModelNames names(out);
    out << "action " << action.name() << "(";
    const auto& ps = action.parameters();
    for (std::size_t i = 0; i < ps.size(); ++i) {
        if (i > 0) out << ", ";
        out << ps[i]->type()->reference_name() << " " << ps[i]->name();
    }
    out << ") {\n";
    print_expression_scope(out, action);
    out << "};";
}

// The pointer is dereferenced, so it must not be null. No newline follows the closing brace and
// semicolon.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ActionImpl>& action) {
    print_action(out, *action);
    return out;
}

}  // namespace ruvel::model
