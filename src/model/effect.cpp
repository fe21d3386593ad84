/*
 * Takes assignment effects apart and rewrites or recognises them by the shape of their expression
 * nodes. get_effect accepts plain assignments only, so an increase or decrease yields a record
 * only after as_assignment has rewritten it. gives_a_value answers a simpler question about a
 * problem's expressions and builds nothing.
 */
#include "model/effect.h"

#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/action.h"
#include "model/fluent.h"

namespace ruvel {

std::shared_ptr<Effect> get_effect(model::ExpressionFactory& factory, Node* expression,
                                   std::shared_ptr<model::ActionImpl> action) {
    Node* time;
    Node* assignment;
    if (factory.is_temporal_expression(expression)) {
        Node* interval = expression->child(0);
        Node* body = expression->child(1);
        // Tested before the interval, so a condition or duration constraint over a longer interval
        // gives an empty pointer and not an error.
        if (!factory.is_assign(body) || factory.is_duration_anchor(body->child(0))) return nullptr;
        if (!factory.is_point_interval(interval)) throw InternalError("Found an effect over a non-punctual interval");
        time = interval->child(0);
        assignment = body;
    } else {
        if (!factory.is_assign(expression) || factory.is_duration_anchor(expression->child(0))) return nullptr;
        time = factory.make_start_anchor();
        assignment = expression;
    }
    Node* target = assignment->child(0);
    if (!factory.is_fluent_reference(target)) {
        throw InternalError("Found an unknown effect kind: ") << print_expression(expression);
    }
    auto effect = std::make_shared<Effect>();
    effect->time = time;
    effect->fluent = factory.get_fluent_from_reference(target);
    effect->value = assignment->child(1);
    effect->action = std::move(action);
    // The children of a fluent reference are its arguments, so a fluent without parameters leaves
    // this list empty.
    effect->arguments.assign(target->begin(), target->end());
    return effect;
}

// The target node serves both as the assigned fluent and as the first operand: `f :+= 2` becomes
// `f := f + 2`. A timed effect is wrapped again in its own interval node.
Node* as_assignment(model::ExpressionFactory& factory, Node* expression) {
    Node* body = factory.is_temporal_expression(expression) ? expression->child(1) : expression;
    if (!factory.is_increase(body) && !factory.is_decrease(body)) return expression;
    Node* target = body->child(0);
    Node* value = factory.is_increase(body) ? factory.make_plus(target, body->child(1))
                                            : factory.make_minus(target, body->child(1));
    Node* assignment = factory.make_assign(target, value);
    return factory.is_temporal_expression(expression) ? factory.make_temporal_expression(expression->child(0), assignment)
                                                      : assignment;
}

bool gives_a_value(model::ExpressionFactory& factory, Node* expression) {
    std::vector<Node*> stack{expression};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // The first assignment popped decides the answer, and later ones are not looked at; an
        // expression without any gives false.
        if (factory.is_assign(n)) return !factory.is_duration_anchor(n->child(0));
        for (Node* child : *n) stack.push_back(child);
    }
    return false;
}

}  // namespace ruvel
