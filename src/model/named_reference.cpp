#include "model/named_reference.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_simplifier.h"

namespace ruvel::model {

NamedReference named_reference(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* reference) {
    if (reference->arity == 0) return {reference, false};
    std::vector<Node*> arguments;
    arguments.reserve(reference->arity);
    bool open = false;
    for (Node* a : *reference) {
        arguments.push_back(simplify(a));
        open = open || !(f.is_constant(arguments.back()) || f.is_instance_reference(arguments.back()));
    }
    return {f.make_fluent_reference(f.get_fluent_from_reference(reference), arguments), open};
}

std::vector<StatementTouch> statement_touches(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* statement,
                                              const std::function<Node*(Node*)>& user) {
    std::vector<StatementTouch> touches;
    if (statement == nullptr) return touches;
    std::unordered_set<Node*> read, written;
    auto touch = [&](Node* reference, bool writes) {
        if (!(writes ? written : read).insert(reference).second) return;
        Node* mapped = user ? user(reference) : reference;
        touches.push_back({reference, named_reference(f, simplify, mapped), writes});
    };
    if (f.is_temporal_expression(statement)) statement = statement->child(1);
    // The statement's effects: the statement itself, or the operands of the
    // `and` that joins them.
    auto is_effect = [&](Node* n) {
        return n != nullptr && (f.is_assign(n) || f.is_increase(n) || f.is_decrease(n)) &&
               f.is_fluent_reference(n->child(0));
    };
    std::vector<Node*> todo;
    auto add_effect = [&](Node* e) {
        Node* target = e->child(0);
        touch(target, true);
        if (!f.is_assign(e)) touch(target, false);
        for (Node* a : *target)
            if (a != nullptr) todo.push_back(a);
        todo.push_back(e->child(1));
    };
    if (is_effect(statement)) {
        add_effect(statement);
    } else if (f.is_and(statement) && statement->arity > 0 &&
               std::all_of(statement->begin(), statement->end(), is_effect)) {
        for (Node* e : *statement) add_effect(e);
    } else {
        todo.push_back(statement);
    }
    while (!todo.empty()) {
        Node* x = todo.back();
        todo.pop_back();
        if (x == nullptr) continue;
        if (f.is_fluent_reference(x)) touch(x, false);
        for (Node* c : *x)
            if (c != nullptr) todo.push_back(c);
    }
    return touches;
}

}  // namespace ruvel::model
