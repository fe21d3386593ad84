#include "planners/tp/static_facts_compiler.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/undefined_value.h"
#include "core/expression_substituter.h"
#include "core/numeric_constant.h"
#include "core/plain_value.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "model/action.h"
#include "model/action_run.h"
#include "model/closed_world.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/named_reference.h"
#include "model/problem_instance.h"
#include "model/duration_limits.h"

namespace ruvel::tp {

namespace {

// Ground reference -> initial value, for the references nothing writes; a
// fact of a closed-world fluent without a start statement has the value the
// closed world gives it (closed_world_value).
class StaticFacts {
public:
    StaticFacts(model::ExpressionFactory& f, const model::ProblemInstanceImpl& problem,
                const std::vector<Node*>& also_written)
        : f_(f) {
        InterruptionPoll poll;
        for (Node* target : also_written) {
            poll();
            written(target);
        }
        std::unordered_map<Node*, Node*> initial;
        for (Node* x : problem.expressions) {
            poll();
            auto effect = get_effect(f, x, nullptr);
            if (!effect) continue;
            std::vector<Node*> args;
            if (effect->fluent->arity() > 0) args = effect->arguments;
            Node* reference = f.make_fluent_reference(effect->fluent, args);
            initialised_.insert(reference);
            if (!all_values(reference)) unknown_targets_.insert(effect->fluent.get());
            if (f.is_start_anchor(effect->time) || f.is_zero(effect->time)) {
                // A value that reads fluents (`{pos}`) is no fact: the
                // statement stays, and is read or refused as written.
                if (model::is_plain_value(f, effect->value))
                    initial.emplace(reference, model::value_of_symbol(f, *effect->fluent, effect->value));
            } else {
                written(x->child(1)->child(0));
            }
        }
        for (const auto& [_, action] : problem.actions) {
            poll();
            for (Node* x : action->expressions) {
                Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
                if (f.is_assign(body) || f.is_increase(body) || f.is_decrease(body)) written(body->child(0));
            }
            for (const auto& se : action->simulated_effects())
                for (Node* r : se->fluents) written(r);
        }
        for (const auto& [reference, value] : initial) {
            poll();
            if (!is_static(reference)) continue;
            values_.emplace(reference, value);
        }
    }

    const std::unordered_map<Node*, Node*>& values() const { return values_; }

    // The start value of a static ground reference that no statement gives
    // one and whose fluent's closed world does (model/closed_world.h); null
    // for any other node.
    Node* closed_world_value(Node* reference) const {
        if (!f_.is_fluent_reference(reference) || !all_values(reference) || initialised_.count(reference) != 0)
            return nullptr;
        const auto fluent = f_.get_fluent_from_reference(reference);
        // A start statement whose target's arguments are not values may
        // give any reference of its fluent a value.
        if (unknown_targets_.count(fluent.get()) != 0 || !is_static(reference)) return nullptr;
        return model::unset_start_value(f_, *fluent);
    }

    // A ground reference nothing ever gives a value: reading it can never
    // succeed.
    bool is_undefined(Node* reference) const {
        if (!all_values(reference)) return false;
        return initialised_.count(reference) == 0 && is_static(reference) && closed_world_value(reference) == nullptr;
    }

    // Whether something may change a reference: one whose arguments are
    // not all values may name any reference of its fluent.
    bool may_change(Node* reference) const {
        for (Node* a : *reference)
            if (!f_.is_constant(a) && !f_.is_instance_reference(a)) return true;
        return !is_static(reference);
    }

    // Whether something may change some reference of the fluent.
    bool may_change_any(const model::FluentImpl* fluent) const {
        return any_argument_.count(const_cast<model::FluentImpl*>(fluent)) != 0 || written_fluents_.count(fluent) != 0;
    }

private:
    bool all_values(Node* reference) const {
        return std::all_of(reference->begin(), reference->end(),
                           [&](Node* a) { return f_.is_constant(a) || f_.is_instance_reference(a); });
    }

    void written(Node* target) {
        if (!f_.is_fluent_reference(target)) return;
        for (Node* a : *target) {
            if (!f_.is_constant(a) && !f_.is_instance_reference(a)) {
                any_argument_.insert(f_.get_fluent_from_reference(target).get());
                return;
            }
        }
        written_.insert(target);
        written_fluents_.insert(f_.get_fluent_from_reference(target).get());
    }

    bool is_static(Node* reference) const {
        return written_.count(reference) == 0 && any_argument_.count(f_.get_fluent_from_reference(reference).get()) == 0;
    }

    model::ExpressionFactory& f_;
    std::unordered_set<Node*> initialised_;
    std::unordered_set<Node*> written_;
    // Fluents written through a reference whose arguments are not constants:
    // any of their references may change.
    std::unordered_set<model::FluentImpl*> any_argument_;
    std::unordered_set<const model::FluentImpl*> written_fluents_;
    // Fluents with a statement whose target's arguments are not all values.
    std::unordered_set<const model::FluentImpl*> unknown_targets_;
    std::unordered_map<Node*, Node*> values_;
};

// Whether `read` needs the value of a reference nothing ever defines. Below
// and, or, implication and equivalence another operand may decide the value
// without it (p or true), so only what is read outside them counts.
bool needs_undefined(model::ExpressionFactory& f, const StaticFacts& facts, model::ExpressionFreeVars& free_vars,
                     Node* read) {
    while (f.is_not(read)) read = read->child(0);
    if (f.is_and(read) || f.is_or(read) || f.is_imply(read) || f.is_iff(read)) return false;
    for (Node* n : free_vars(read))
        if (f.is_fluent_reference(n) && facts.is_undefined(n)) return true;
    return false;
}

// Writes the static facts into an expression, but not into the members of
// a set literal: the set compiler reads those as written, as it does for
// every other consumer, which refuses a member that reads a fluent (`held
// := {pos}`) whether or not the fluent ever changes.
class StaticFactsSubstituter : public model::ExpressionSubstituter {
public:
    StaticFactsSubstituter(Environment& env, const StaticFacts& facts)
        : model::ExpressionSubstituter(env, facts.values(), {}, false), facts_(facts) {}

    Node* walk_set_constant(Node* n) const override { return n; }

    void do_memoize_value(Node* n, Node* value) const override {
        if (Node* closed = facts_.closed_world_value(value))
            model::ExpressionIdentity::do_memoize_value(n, closed);
        else
            model::ExpressionSubstituter::do_memoize_value(n, value);
    }

private:
    const StaticFacts& facts_;
};

}  // namespace

StaticFactsCompiler::StaticFactsCompiler(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                         std::vector<Node*> also_written)
    : model::LimitedTransformer(problem, {}, model::ClosedWorld::kept), also_written_(std::move(also_written)) {}

StaticFactsCompiler::~StaticFactsCompiler() = default;

namespace {

// Whether a statement timed by `interval` is read at one instant at least
// whatever the action's duration: an instant, a contains window (never met
// when it holds no instant), the closed run [start, end], and the run open at
// either end when every duration the action may take is above 0.
bool interval_holds_an_instant(model::ExpressionFactory& f, Node* interval, bool positive_duration) {
    if (f.is_point_interval(interval) || f.is_contains(interval)) return true;
    if (!f.is_start_anchor(interval->child(0)) || !f.is_end_anchor(interval->child(1))) return false;
    return f.is_closed_interval(interval) || positive_duration;
}

}  // namespace

void StaticFactsCompiler::do_computation() {
    const model::ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    model::ExpressionFactory& f = env.expression_factory;
    StaticFacts facts(f, problem, also_written_);
    StaticFactsSubstituter substitute(env, facts);
    model::ExpressionSimplifier simplify(env);
    model::ExpressionFreeVars free_vars(env);
    Node* true_node = f.make_boolean_constant(true);
    Node* false_node = f.make_boolean_constant(false);

    model::CheckContainsWalker reads_duration(env, model::ExpressionKind::Duration);
    // An assignment to a fluent whose value reads the duration: an effect, not
    // a duration constraint.
    auto duration_value = [&](Node* x) {
        Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
        return f.is_assign(body) && !f.is_duration_anchor(body->child(0)) && reads_duration(body);
    };
    // Whether `y`, `x` with the facts put in, no longer reads something `x`
    // reads that something may change, as validate reads what a statement
    // touches: one whose arguments read a fluent (`tok(pos)`, pos a fact)
    // touches every reference of its fluent, so folding it into one
    // (`tok(l1)`) drops the others; so does a reference of a fluent that the
    // action's caller's action names so (`through`). An element of a set
    // fluent (`held(l2)`) changes where the set does.
    auto may_change = [&](const model::NamedReference& n) {
        auto fluent = f.get_fluent_from_reference(n.node);
        if (n.open || n.node->arity > fluent->arity()) return facts.may_change_any(fluent.get());
        return facts.may_change(n.node);
    };
    auto drops_a_written_read = [&](Node* x, Node* y, const std::unordered_set<const model::FluentImpl*>* through) {
        return model::folding_drops_a_read(f, simplify, x, y, {may_change, through});
    };
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    InterruptionPoll poll;
    for (const auto& [_, action] : problem.actions) {
        poll();
        // A fixed duration is written into the values that read it, so that
        // the search and the relaxation read a number.
        std::unique_ptr<model::ExpressionSubstituter> with_duration;
        std::vector<Node*> constraints;
        bool any_duration_value = false;
        for (Node* x : action->expressions) {
            Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
            if (duration_value(x))
                any_duration_value = true;
            else if (reads_duration(body))
                constraints.push_back(body);
        }
        if (any_duration_value) {
            if (Node* d = model::fixed_duration(env, constraints))
                with_duration = std::make_unique<model::ExpressionSubstituter>(
                    env, std::unordered_map<Node*, Node*>{{f.make_duration_anchor(), d}},
                    std::unordered_map<Node*, Node*>{}, false);
        }
        // Every duration the action may take is above 0, read from its
        // constraints with the static facts in them. A constraint the facts
        // give no value (a divisor they make 0) holds for no duration: the
        // action never runs (core/undefined_value.h).
        std::optional<model::DurationLimits> limits;
        if (!constraints.empty()) {
            std::vector<Node*> with_facts;
            for (Node* c : constraints) with_facts.push_back(substitute(c));
            try {
                limits = model::constant_duration_limits(env, with_facts);
            } catch (const UndefinedValue&) {
                changed_ = true;
                continue;
            }
        }
        const bool positive_duration =
            limits && (limits->lower.value > rational(0) || (limits->lower.value == rational(0) && limits->lower.strict));
        const std::unordered_set<const model::FluentImpl*>* through = named_through_ ? named_through_(action) : nullptr;
        std::vector<Node*> expressions;
        bool rewritten = false;
        bool dead = false;
        // The conditions left out as always true.
        std::vector<Node*> dropped;
        for (Node* x : action->expressions) {
            // Over an interval other than an instant, a contains window or
            // the whole run, the statement may hold no instant for some
            // duration ([start + 1, end - 1] at duration 1): it reads nothing
            // then, so it cannot make the action useless.
            const bool may_read_nothing =
                f.is_temporal_expression(x) && !interval_holds_an_instant(f, x->child(0), positive_duration);
            Node* y = substitute(x);
            if (with_duration && duration_value(x)) y = (*with_duration)(y);
            if (y != x) {
                try {
                    y = simplify(y);
                } catch (const DivisionByZero&) {
                    // A divisor the facts make 0: the statement cannot
                    // happen, nor the action (core/undefined_value.h).
                    if (may_read_nothing) {
                        expressions.push_back(x);
                        continue;
                    }
                    dead = true;
                    break;
                }
            }
            // Where the facts decide a statement without a fluent it names
            // that something writes (`[start] t0 or t1` with t0 a fact), the
            // statement keeps that read, as written: a write of t1 by
            // another step at its instant interferes with it all the same.
            // One that never holds makes the action useless whatever it reads.
            const bool never_holds =
                f.is_temporal_expression(y) && !f.is_assign(x->child(1)) && y->child(1) == false_node;
            if (y != x && !never_holds && drops_a_written_read(x, y, through)) {
                y = with_duration && duration_value(x) ? simplify((*with_duration)(x)) : x;
            }
            rewritten = rewritten || y != x;
            // A condition that always holds says nothing; one that never holds
            // makes the action useless.
            if (f.is_temporal_expression(y) && !f.is_assign(x->child(1))) {
                if (y->child(1) == true_node) {
                    dropped.push_back(y);
                    continue;
                }
                if (y->child(1) == false_node && !may_read_nothing) {
                    dead = true;
                    break;
                }
            }
            // A value read that nothing ever defines: the action never applies.
            Node* read = f.is_temporal_expression(y) ? y->child(1) : y;
            if (f.is_assign(read)) read = read->child(1);
            if (!may_read_nothing && needs_undefined(f, facts, free_vars, simplify(read))) {
                dead = true;
                break;
            }
            expressions.push_back(y);
        }
        if (dead) {
            changed_ = true;
            continue;
        }
        if (!rewritten) {
            actions.push_back(action);
            continue;
        }
        changed_ = true;
        const model::ActionImpl& source = *action;
        auto make = [&] {
            return env.model_factory->make_action(source.name(), source.path(), source.is_process(),
                                                  source.parameters(), expressions, source.simulated_effects());
        };
        auto made = make();
        // A condition left out still kept the action's run long enough to
        // hold it ([end - 3] p needs 3 at least, `(start, end) contains p` more
        // than 0): the run keeps that length.
        // Where the constraints leave no such duration the conditions stay,
        // so that the action never runs for the statement that needs it.
        if (!dropped.empty()) {
            const model::ActionRun before(env, *action);
            const model::ActionRun after(env, *made);
            const rational& least = before.least_duration();
            const bool shorter = after.least_duration() < least ||
                                 (after.least_duration() == least && before.least_excluded() && !after.least_excluded());
            // A contains window from end - b to start + a bounds it from above.
            const auto& most = before.longest_duration();
            const bool longer = most && after.longest_duration() != most;
            if (shorter || longer) {
                std::vector<Node*> constraints_left;
                for (Node* x : expressions) {
                    Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
                    if (!duration_value(x) && reads_duration(body)) constraints_left.push_back(body);
                }
                const auto limits = model::constant_duration_limits(env, constraints_left);
                const bool room = !limits || limits->upper.value == rational(-1) || limits->upper.value > least ||
                                  (limits->upper.value == least && !limits->upper.strict && !before.least_excluded());
                if (room) {
                    Node* d = f.make_duration_anchor();
                    if (shorter) {
                        Node* c = f.make_rational_constant(least);
                        expressions.push_back(before.least_excluded() ? f.make_gt(d, c) : f.make_ge(d, c));
                    }
                    if (longer) {
                        Node* c = f.make_rational_constant(most->value);
                        expressions.push_back(most->strict ? f.make_lt(d, c) : f.make_le(d, c));
                    }
                } else {
                    expressions.insert(expressions.end(), dropped.begin(), dropped.end());
                }
                made = make();
            }
        }
        originals_.emplace(made, action);
        actions.push_back(made);
    }
    if (!changed_) {
        result_problem = input_problem;
        return;
    }
    result_problem = env.model_factory->make_problem_instance(
        actions, model::problem_fluents(problem), model::problem_constants(problem), model::problem_instances(problem),
        model::problem_user_types(problem), model::problem_expressions(problem),
        model::problem_label_orderings(problem), problem.metrics);
}

StaticFactsFilter::StaticFactsFilter(const model::ProblemInstanceImpl& problem)
    : true_node_(problem.env().expression_factory.make_boolean_constant(true)),
      false_node_(problem.env().expression_factory.make_boolean_constant(false)),
      f_(problem.env().expression_factory) {
    std::unordered_set<const model::FluentImpl*> written;
    std::unordered_set<const model::FluentImpl*> unknown_targets;
    std::vector<std::shared_ptr<Effect>> initial;
    InterruptionPoll poll;
    try {
        for (Node* x : problem.expressions) {
            poll();
            auto effect = get_effect(f_, x, nullptr);
            if (!effect) continue;
            if (f_.is_start_anchor(effect->time) || f_.is_zero(effect->time)) {
                for (Node* a : effect->arguments)
                    if (!f_.is_constant(a) && !f_.is_instance_reference(a)) unknown_targets.insert(effect->fluent.get());
                initial.push_back(std::move(effect));
            }
            else
                written.insert(effect->fluent.get());
        }
    } catch (const CallInterrupted&) {
        throw;
    } catch (const std::exception&) {
        // The compiler after grounding reports the fault; nothing is discarded.
        return;
    }
    for (const auto& [_, action] : problem.actions) {
        poll();
        for (Node* x : action->expressions) {
            Node* body = f_.is_temporal_expression(x) ? x->child(1) : x;
            if (f_.is_assign(body) || f_.is_increase(body) || f_.is_decrease(body)) {
                if (!f_.is_fluent_reference(body->child(0))) continue;
                written.insert(f_.get_fluent_from_reference(body->child(0)).get());
            }
        }
        for (const auto& se : action->simulated_effects())
            for (Node* r : se->fluents)
                if (f_.is_fluent_reference(r)) written.insert(f_.get_fluent_from_reference(r).get());
    }
    for (const auto& [_, fluent] : problem.fluents) {
        if (written.count(fluent.get()) != 0) continue;
        static_[fluent.get()];
        // A statement whose target's arguments are not values may give any
        // reference a value: the closed world is not read for its fluent.
        if (unknown_targets.count(fluent.get()) == 0)
            if (Node* value = model::unset_start_value(f_, *fluent)) unset_[fluent.get()] = value;
    }
    for (const auto& effect : initial) {
        poll();
        auto it = static_.find(effect->fluent.get());
        if (it == static_.end()) continue;
        std::vector<Node*> args;
        if (effect->fluent->arity() > 0) args = effect->arguments;
        Initial& entry = it->second[args];
        if (entry.value == nullptr && (f_.is_constant(effect->value) || f_.is_instance_reference(effect->value)))
            entry.value = effect->value;
    }
}

StaticFactsFilter::~StaticFactsFilter() = default;

bool StaticFactsFilter::select(const model::ActionImpl& action) {
    literals_.clear();
    std::unordered_map<Node*, long> positions;
    const auto& parameters = action.parameters();
    for (std::size_t i = 0; i < parameters.size(); ++i)
        positions.emplace(f_.make_parameter_reference(parameters[i]), static_cast<long>(i));
    for (Node* x : action.expressions) {
        if (!f_.is_temporal_expression(x)) continue;
        Node* body = x->child(1);
        const bool negated = f_.is_not(body);
        Node* atom = negated ? body->child(0) : body;
        if (!f_.is_fluent_reference(atom)) continue;
        const model::FluentImpl* fluent = f_.get_fluent_from_reference(atom).get();
        auto it = static_.find(fluent);
        if (it == static_.end()) continue;
        auto unset = unset_.find(fluent);
        Literal literal{&it->second, {}, negated, unset == unset_.end() ? nullptr : unset->second};
        bool simple = true;
        for (Node* a : *atom) {
            if (auto p = positions.find(a); p != positions.end()) {
                literal.arguments.emplace_back(p->second, nullptr);
            } else if (f_.is_constant(a) || f_.is_instance_reference(a)) {
                literal.arguments.emplace_back(-1, a);
            } else {
                simple = false;
                break;
            }
        }
        if (simple) literals_.push_back(std::move(literal));
    }
    return !literals_.empty();
}

bool StaticFactsFilter::discards(const std::vector<Node*>& values) {
    for (const Literal& literal : literals_) {
        key_.clear();
        for (const auto& [position, fixed] : literal.arguments)
            key_.push_back(position >= 0 ? values[static_cast<std::size_t>(position)] : fixed);
        auto it = literal.table->find(key_);
        // A reference without an initial value can never be read, unless
        // its fluent's closed world gives it one.
        Node* value = it != literal.table->end() ? it->second.value : literal.unset;
        if (it == literal.table->end() && value == nullptr) return true;
        if (value == (literal.negated ? true_node_ : false_node_)) return true;
    }
    return false;
}

std::shared_ptr<Plan> StaticFactsCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return model::map_plan(
        plan,
        model::StepMapping([this](const model::PlanStepContent& step) {
            model::PlanStepContent back = step;
            auto it = originals_.find(step.action);
            if (it != originals_.end()) back.action = it->second;
            return back;
        }),
        "Only time-triggered and partial-order plans map back");
}

}  // namespace ruvel::tp
