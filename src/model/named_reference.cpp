/*
 * Reports which fluent references a statement reads and writes, and folds statements without
 * losing a read. named_reference gives a reference its comparable form by folding its arguments,
 * and statement_touches walks a statement and records each reference in that form.
 * folding_drops_a_read compares the touches of a statement before and after a fold, and
 * fold_keeping_reads uses that answer to choose between the full fold and a partial one.
 * References are matched by node pointer throughout, so two spellings match only when the factory
 * yields the same node for both.
 */
#include "model/named_reference.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "model/fluent.h"
#include "model/builtin_types.h"

namespace ruvel::model {

NamedReference named_reference(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* reference) {
    // Without arguments there is nothing to fold and nothing left undecided, so the node itself is
    // the name.
    if (reference->arity == 0) return {reference, false};
    std::vector<Node*> arguments;
    arguments.reserve(reference->arity);
    bool open = false;
    for (Node* a : *reference) {
        arguments.push_back(simplify(a));
        // One argument that folds to neither a constant nor an instance is enough to open the
        // reference, since its value then depends on the state or on the action's arguments.
        open = open || !(f.is_constant(arguments.back()) || f.is_instance_reference(arguments.back()));
    }
    return {f.make_fluent_reference(f.get_fluent_from_reference(reference), arguments), open};
}

namespace {

// For a membership in a set fluent (`e in held`), the element it reads as
// the set compiler names it: the set's reference with the element as one
// argument more (`held(e)`). Null for anything else.
Node* set_element(ExpressionFactory& f, Node* x) {
    // Only a two-operand membership with both operands present qualifies; the caller walks
    // everything else as an ordinary expression.
    if (!f.is_in(x) || x->arity != 2 || x->child(0) == nullptr || x->child(1) == nullptr) return nullptr;
    Node* set = x->child(1);
    if (!f.is_fluent_reference(set)) return nullptr;
    auto fluent = f.get_fluent_from_reference(set);
    if (!fluent->type()->is_set()) return nullptr;
    // The set's own arguments come first and the element last, so `e in held(a)` becomes `held(a,
    // e)`.
    std::vector<Node*> arguments(set->begin(), set->end());
    arguments.push_back(x->child(0));
    return f.make_fluent_reference(fluent, arguments);
}

}  // namespace

std::vector<StatementTouch> statement_touches(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* statement,
                                              const std::function<Node*(Node*)>& user) {
    std::vector<StatementTouch> touches;
    if (statement == nullptr) return touches;
    // Keyed by the reference as written, before `user` maps it, so two references that map to one
    // name still give two touches. A reference both read and written is recorded once in each set.
    std::unordered_set<Node*> read, written;
    auto touch = [&](Node* reference, bool writes) {
        if (!(writes ? written : read).insert(reference).second) return;
        Node* mapped = user ? user(reference) : reference;
        touches.push_back({reference, named_reference(f, simplify, mapped), writes});
    };
    // The statement proper is the second child of a temporal expression; the first is not walked.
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
        // An increase or a decrease computes the new value from the old one, so its target counts
        // as read too; a plain assignment's target does not.
        if (!f.is_assign(e)) touch(target, false);
        // The target node is never put on the stack, only its arguments and the value are. Pushing
        // the target would report each assignment as reading what it overwrites.
        for (Node* a : *target)
            if (a != nullptr) todo.push_back(a);
        todo.push_back(e->child(1));
    };
    if (is_effect(statement)) {
        // An `and` counts as joined effects only if each operand is one. With a single condition
        // among them, the whole statement is walked as a condition and nothing in it is recorded
        // as written.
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
        // The element stands in for the membership: for `l2 in held`, `held(l2)` is read and then
        // `l2` is walked. Skipping the node's own children keeps `held` itself from being recorded
        // as a read of the whole set.
        if (Node* element = set_element(f, x)) {
            touch(element, false);
            for (Node* c : *element)
                if (c != nullptr) todo.push_back(c);
            continue;
        }
        if (f.is_fluent_reference(x)) touch(x, false);
        for (Node* c : *x)
            if (c != nullptr) todo.push_back(c);
    }
    return touches;
}

bool folding_drops_a_read(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* written, Node* folded,
                          const ReadKeeping& keeping) {
    if (written == folded) return false;
    Node* body = f.is_temporal_expression(folded) ? folded->child(1) : folded;
    // Looks at the body, so a temporal statement whose condition folded to false is treated like a
    // bare false.
    if (f.is_boolean_constant(body) && !f.get_boolean_constant(body)) return false;
    auto touches = [&](Node* statement) {
        std::vector<StatementTouch> all = statement_touches(f, simplify, statement);
        // Opening these touches on both sides of the comparison lets `tok(l1)` in one statement
        // match `tok(l2)` in the other when the caller lists `tok`.
        if (keeping.any_reference != nullptr)
            for (StatementTouch& t : all)
                if (keeping.any_reference->count(f.get_fluent_from_reference(t.named.node).get()) != 0)
                    t.named.open = true;
        return all;
    };
    const std::vector<StatementTouch> before = touches(written);
    // What the folded statement touches, per kind of touch: references,
    // and fluents touched as any of their references.
    std::unordered_set<Node*> references[2];
    // Both arrays are indexed by the `writes` flag: 0 holds reads, 1 holds writes.
    std::unordered_set<const FluentImpl*> any_of_fluent[2];
    for (const StatementTouch& t : touches(folded)) {
        if (t.named.open)
            any_of_fluent[t.writes].insert(f.get_fluent_from_reference(t.named.node).get());
        else
            references[t.writes].insert(t.named.node);
    }
    // Whether the folded statement touches `n` so (reading it, or writing
    // it), itself or as any reference of its fluent.
    auto kept = [&](const NamedReference& n, bool writes) {
        // An open reference is kept only by another open one of its fluent, since a single ground
        // reference cannot cover all it may name. A ground reference is kept by itself or by an
        // open one.
        if (any_of_fluent[writes].count(f.get_fluent_from_reference(n.node).get()) != 0) return true;
        return !n.open && references[writes].count(n.node) != 0;
    };
    // Writes are checked first: once one is gone, the answer is false whatever happened to the
    // reads.
    for (const StatementTouch& t : before)
        if (t.writes && !kept(t.named, true)) return false;
    for (const StatementTouch& t : before) {
        if (t.writes || kept(t.named, false)) continue;
        if (!keeping.may_change || keeping.may_change(t.named)) return true;
    }
    return false;
}

// Tries the whole fold first and falls back to folding parts. With `tok(l2) or l2 == l2`, the
// whole folds to true and loses `tok(l2)`, so the result is `tok(l2) or true`.
Node* fold_keeping_reads(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* statement,
                         const ReadKeeping& keeping) {
    Node* folded = simplify(statement);
    if (!folding_drops_a_read(f, simplify, statement, folded, keeping)) return folded;
    // Each part that reads no fluent folded (a constant to its value, `l2 ==
    // l2` to true), the operators above the reads as written.
    CheckContainsWalker reads(f.env(), ExpressionKind::FluentReference);
    std::unordered_map<Node*, Node*> parts;
    std::unordered_set<Node*> seen;
    std::vector<Node*> todo{statement};
    while (!todo.empty()) {
        Node* x = todo.back();
        todo.pop_back();
        if (x == nullptr || !seen.insert(x).second) continue;
        if (!reads(x)) {
            // The walk stops at the topmost part without a read, so each entry is as large as
            // possible and no entry lies inside another on the same path. Unchanged parts are left
            // out, which lets an empty map mean the statement stands.
            if (Node* y = simplify(x); y != x) parts.emplace(x, y);
            continue;
        }
        for (Node* c : *x) todo.push_back(c);
    }
    return parts.empty() ? statement : ExpressionSubstituter(f.env(), parts, {}, true)(statement);
}

}  // namespace ruvel::model
