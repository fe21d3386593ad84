// The taken-apart form of one assignment effect of an action or a problem:
// when, which fluent with which arguments, which value, and whose.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/node.h"

namespace ruvel {

namespace model {
class ActionImpl;
class ExpressionFactory;
class FluentImpl;
}  // namespace model

struct Effect {
    // The instant of the assignment: the point of its timing, or the start
    // anchor for an untimed effect.
    Node* time;
    std::shared_ptr<model::FluentImpl> fluent;
    // The assigned value, unevaluated.
    Node* value;
    // Empty for an effect of the problem.
    std::shared_ptr<model::ActionImpl> action;
    // The argument nodes of the assigned fluent reference, in order.
    std::vector<Node*> arguments;
    std::string text;
};

// The record of an `assign` effect, possibly wrapped in a point timing; an
// empty pointer for anything else (increase, decrease, duration constraints,
// conditions). InternalError for an assignment over a non-point interval or
// to something other than a fluent reference.
std::shared_ptr<Effect> get_effect(model::ExpressionFactory& factory, Node* expression,
                                   std::shared_ptr<model::ActionImpl> action);

// An increase or decrease effect (f :+= e, f :-= e, possibly timed) as the
// assignment f := f + e or f := f - e under the same timing; any other
// expression unchanged. Both forms read e and f in the state before the
// effect's happening.
Node* as_assignment(model::ExpressionFactory& factory, Node* expression);

// Whether a problem expression gives a value (an initial value, a timed
// fact) rather than stating a condition: the first assignment met walking it
// depth-first, last child first, assigns something other than the duration.
bool gives_a_value(model::ExpressionFactory& factory, Node* expression);

}  // namespace ruvel
