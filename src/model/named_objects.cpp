#include "model/named_objects.h"

#include <unordered_set>

#include "core/distinct_nodes.h"
#include "core/expression.h"
#include "core/node.h"

namespace ruvel {

namespace {

// The object a reference node names, or null for any other node (and for an
// object already gone, which nothing can bring back).
std::shared_ptr<const void> named_object(const Node* n) {
    switch (static_cast<model::ExpressionKind>(model::expression_kind_number(n))) {
        case model::ExpressionKind::InstanceReference:
            return static_cast<const model::InstancePayload*>(n->payload)->instance.lock();
        case model::ExpressionKind::ConstantReference:
            return static_cast<const model::ConstantPayload*>(n->payload)->constant.lock();
        case model::ExpressionKind::FluentReference:
            return static_cast<const model::FluentPayload*>(n->payload)->fluent.lock();
        case model::ExpressionKind::ParameterReference:
            return static_cast<const model::ParameterPayload*>(n->payload)->parameter.lock();
        default:
            return nullptr;
    }
}

}  // namespace

NamedObjects::NamedObjects(const std::vector<Node*>& expressions, Node* more) {
    // Nodes are shared between expressions, and a host's expression may be
    // nested very deep.
    std::unordered_set<const void*> held;
    auto hold = [&](Node* n) {
        if (auto object = named_object(n); object && held.insert(object.get()).second) {
            held_.push_back(std::move(object));
        }
        return NodeVisit::Descend;
    };
    DistinctNodeWalk walk;
    walk(more, hold, ChildOrder::Reversed);
    walk(expressions, hold, ChildOrder::Reversed);
}

}  // namespace ruvel
