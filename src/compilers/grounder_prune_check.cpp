/*
 * Judges one tuple of parameter values against a lifted action by comparing node addresses instead
 * of building the ground action. make inspects the action's expressions once, refuses shapes it
 * cannot judge by returning null, and records the equalities and the pairs of assignments that
 * could collide. The call operator then finds the earliest recorded expression that prunes a given
 * tuple. Separately, compile turns each expression into a flat list of steps, which substitute
 * replays with the tuple's values. Equalities, collisions, programs and simplifies_ all refer to
 * an expression by its position in the action, so these positions must stay in step.
 */
#include "compilers/grounder_prune_check.h"

#include <algorithm>
#include <unordered_map>

#include "core/expression_factory.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/builtin_types.h"

namespace ruvel::model {

namespace {

bool mentions_parameter(const ExpressionFactory& ef, Node* root) {
    std::vector<Node*> stack{root};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (ef.is_parameter_reference(n)) return true;
        for (Node* c : *n) stack.push_back(c);
    }
    return false;
}

using Argument = GrounderPruneCheck::Argument;
using Positions = std::unordered_map<Node*, long>;

// A parameter of the action or a value; false for anything else.
bool as_argument(const ExpressionFactory& ef, const Positions& positions, Node* n, Argument& out) {
    // A reference missing from positions is not a parameter of this action, so no tuple holds a
    // value for it and the shape is refused.
    if (ef.is_parameter_reference(n)) {
        auto it = positions.find(n);
        if (it == positions.end()) return false;
        out = {it->second, nullptr};
        return true;
    }
    if (ef.is_constant(n) || ef.is_instance_reference(n)) {
        // Position -1 marks a fixed node, since Argument::value reads the tuple for positions from
        // 0 up.
        out = {-1, n};
        return true;
    }
    return false;
}

// A fluent without arguments succeeds with an empty list. On failure out keeps the arguments read
// so far, so callers must not use it then.
bool as_arguments(const ExpressionFactory& ef, const Positions& positions, Node* reference,
                  std::vector<Argument>& out) {
    out.clear();
    for (Node* a : *reference) {
        Argument argument{};
        if (!as_argument(ef, positions, a, argument)) return false;
        out.push_back(argument);
    }
    return true;
}

}  // namespace

GrounderPruneCheck::Program GrounderPruneCheck::compile(const ExpressionFactory& ef,
                                                        const std::unordered_map<Node*, long>& positions,
                                                        Node* root) {
    Program program;
    program.lifted = root;
    // An empty step list tells substitute to return the root itself.
    if (!mentions_parameter(ef, root)) return program;
    // Post-order with an explicit stack; a subtree without parameters stays
    // a fixed operand.
    struct Frame {
        Node* node;
        bool expanded;
    };
    // Maps a node to the step that computes it, so a node reached twice within the expression is
    // computed once and its result shared.
    std::unordered_map<Node*, long> step_of;
    std::vector<Frame> stack{{root, false}};
    while (!stack.empty()) {
        Frame frame = stack.back();
        stack.pop_back();
        Node* n = frame.node;
        if (step_of.count(n)) continue;
        if (ef.is_parameter_reference(n)) {
            step_of[n] = static_cast<long>(program.steps.size());
            program.steps.push_back({n, positions.at(n), 0, 0});
            continue;
        }
        // On the first visit the node goes back under its children, to be emitted when they have
        // their steps. The children are pushed last to first, so the leftmost is popped first.
        if (!frame.expanded) {
            stack.push_back({n, true});
            for (std::size_t i = n->arity; i-- > 0;) {
                if (mentions_parameter(ef, n->child(i))) stack.push_back({n->child(i), false});
            }
            continue;
        }
        // Operands of all steps lie in one array, and a step owns the slice starting at the
        // array's present size. For f(p, c), with p the parameter at position 0 and c a value,
        // step 0 is p and step 1 is f with the operands {0, null} and {-1, c}.
        Step step{n, -1, program.operands.size(), n->arity};
        for (Node* c : *n) {
            // Children that name a parameter were emitted before this node, so a child without a
            // step is free of parameters and is used as it stands.
            auto it = step_of.find(c);
            program.operands.push_back(it == step_of.end() ? Operand{-1, c} : Operand{it->second, nullptr});
        }
        step_of[n] = static_cast<long>(program.steps.size());
        program.steps.push_back(step);
    }
    return program;
}

// Works in the shared buffers results_ and children_ although it is const, so calls on one object
// must not overlap. The root is the last step, which is why the last result is the answer.
Node* GrounderPruneCheck::substitute(std::size_t i, const std::vector<Node*>& values) const {
    const Program& program = programs_[i];
    if (program.steps.empty()) return program.lifted;
    results_.resize(program.steps.size());
    for (std::size_t s = 0; s < program.steps.size(); ++s) {
        const Step& step = program.steps[s];
        if (step.parameter >= 0) {
            results_[s] = values[static_cast<std::size_t>(step.parameter)];
            continue;
        }
        children_.clear();
        for (std::size_t k = 0; k < step.operands; ++k) {
            const Operand& o = program.operands[step.first_operand + k];
            children_.push_back(o.step >= 0 ? results_[static_cast<std::size_t>(o.step)] : o.fixed);
        }
        results_[s] = ef_->make_like(step.lifted, children_);
    }
    return results_.back();
}

std::unique_ptr<GrounderPruneCheck> GrounderPruneCheck::make(Environment& env, const ActionImpl& action, bool prune,
                                                             const std::function<Node*(Node*)>& rewrite) {
    ExpressionFactory& ef = env.expression_factory;
    if (!action.simulated_effects().empty()) return nullptr;
    Positions positions;
    const auto& parameters = action.parameters();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!parameters[i]->type()->is_finite_domain()) return nullptr;
        positions.emplace(ef.make_parameter_reference(parameters[i]), static_cast<long>(i));
    }

    auto check = std::unique_ptr<GrounderPruneCheck>(new GrounderPruneCheck());
    check->prune_ = prune;
    check->ef_ = &ef;
    struct Assignment {
        std::size_t expression;
        Node* time;
        const FluentImpl* fluent;
        std::vector<Argument> arguments;
    };
    std::vector<Assignment> assignments;
    std::size_t index = 0;
    for (auto at = action.expressions.begin(); at != action.expressions.end(); ++at, ++index) {
        Node* x = *at;
        // One entry per expression, pushed before any branch can continue, keeps simplifies_
        // indexed like the action's expressions.
        check->simplifies_.push_back(false);
        if (!mentions_parameter(ef, x)) {
            // The same rewriting for every tuple: done once here.
            Node* y = nullptr;
            try {
                y = rewrite(x);
                // Only assignments that name a parameter are collected below, so an effect free of
                // parameters would be missing from the collision test; the action is refused
                // instead.
                if (get_effect(ef, y, nullptr)) return nullptr;
            } catch (const std::exception&) {
                return nullptr;
            }
            // A temporal expression holds its interval as child 0 and its body as child 1. A body
            // that is already false holds for no tuple, so there is nothing left to judge per
            // tuple.
            Node* body = ef.is_temporal_expression(y) ? y->child(1) : y;
            if (ef.is_boolean_constant(body) && !ef.get_boolean_constant(body)) return nullptr;
            continue;
        }
        // An instantaneous effect happens at the start: null stands for it.
        Node* time = nullptr;
        Node* body = x;
        if (ef.is_temporal_expression(x)) {
            // With a parameter in the interval, the time would differ from tuple to tuple, while
            // collisions are paired here once for all tuples.
            if (mentions_parameter(ef, x->child(0))) return nullptr;
            body = x->child(1);
            if (!ef.is_point_interval(x->child(0)) && ef.is_assign(body)) return nullptr;
            if (ef.is_point_interval(x->child(0))) time = x->child(0)->child(0);
        }
        const bool negated = ef.is_not(body);
        Node* atom = negated ? body->child(0) : body;
        std::vector<Argument> arguments;
        if (ef.is_fluent_reference(atom)) {
            // The arguments are checked but not kept: a literal of this shape never prunes a
            // tuple.
            if (!as_arguments(ef, positions, atom, arguments)) return nullptr;
            continue;
        }
        if (ef.is_equals(atom)) {
            Equality equality{};
            equality.negated = negated;
            equality.expression = index;
            check->simplifies_.back() = true;
            if (!as_argument(ef, positions, atom->child(0), equality.left) ||
                !as_argument(ef, positions, atom->child(1), equality.right))
                return nullptr;
            check->equalities_.push_back(equality);
            continue;
        }
        if (negated || !ef.is_assign(body)) return nullptr;
        Node* target = body->child(0);
        // The assigned value must be a simple argument but is not stored, since a collision
        // depends on the target alone: two assignments of the same value to one target still
        // collide.
        Argument value{};
        if (!ef.is_fluent_reference(target) || !as_arguments(ef, positions, target, arguments) ||
            !as_argument(ef, positions, body->child(1), value))
            return nullptr;
        assignments.push_back({index, time, ef.get_fluent_from_reference(target).get(), std::move(arguments)});
    }
    // An instantaneous assignment and one at the start anchor would share a
    // time the check does not see.
    bool instant = false, timed = false;
    for (const auto& a : assignments) (a.time == nullptr ? instant : timed) = true;
    if (instant && timed) return nullptr;
    // Fluent and time do not depend on the tuple, so pairs that differ in either are dropped here
    // and only arguments remain to compare. Assignments were collected in order, so j is the later
    // one, the one whose rewriting reveals the collision.
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        for (std::size_t j = i + 1; j < assignments.size(); ++j) {
            if (assignments[i].time != assignments[j].time || assignments[i].fluent != assignments[j].fluent) continue;
            check->colliding_.push_back({assignments[i].arguments, assignments[j].arguments, assignments[j].expression});
        }
    }
    // Every parameter named is one of the action's: the shapes above saw to it.
    for (Node* x : action.expressions) check->programs_.push_back(compile(ef, positions, x));
    check->expressions_ = index;
    return check;
}

GrounderPruneCheck::Outcome GrounderPruneCheck::operator()(const std::vector<Node*>& values) const {
    if (!prune_) return {Verdict::kept, expressions_};
    // The grounder stops at the first expression that prunes the tuple.
    std::size_t first = expressions_;
    for (const Equality& e : equalities_) {
        Node* a = e.left.value(values);
        Node* b = e.right.value(values);
        bool equal;
        // One node is equal to itself, and two different instances are unequal. Any other pair,
        // such as two distinct constants, is left to the rewriting, even if another expression
        // would prune the tuple.
        if (a == b)
            equal = true;
        else if (ef_->is_instance_reference(a) && ef_->is_instance_reference(b))
            equal = false;
        else
            return {Verdict::unknown, expressions_};
        // A plain equality prunes when its sides differ, a negated one when they are the same.
        // With p = q at position 2 and different instances for p and q, first drops to 2.
        if (equal == e.negated) first = std::min(first, e.expression);
    }
    for (const Collision& c : colliding_) {
        // A collision at or after the earliest pruning expression cannot change the result.
        if (c.expression >= first || c.first.size() != c.second.size()) continue;
        bool same = true;
        for (std::size_t k = 0; same && k < c.first.size(); ++k) same = c.first[k].value(values) == c.second[k].value(values);
        if (same) first = c.expression;
    }
    if (first == expressions_) return {Verdict::kept, expressions_};
    // Turns a position into a count: when the expression at position 2 prunes, three expressions
    // have been rewritten.
    return {Verdict::pruned, first + 1};
}

}  // namespace ruvel::model
