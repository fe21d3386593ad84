/*
 * Rewrites an expression bottom-up while swapping parts of it from two maps. Fluent and constant
 * references and unresolved symbols first have their head looked up through replace_head. The
 * result for any node then passes through do_memoize_value, where a whole-expression replacement
 * can still take its place before it is stored.
 */
#include "core/expression_substituter.h"

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"

namespace ruvel::model {

// Both maps are copied into the walker, so later changes to the caller's maps do not reach it.
ExpressionSubstituter::ExpressionSubstituter(Environment& env,
                                             const std::unordered_map<Node*, Node*>& subs,
                                             const std::unordered_map<Node*, Node*>& heads,
                                             bool match)
    : ExpressionIdentity(env), substitutions(subs), head_substitutions(heads), match_input(match) {}

Node* ExpressionSubstituter::head_substitute(Node* head) const {
    auto it = head_substitutions.find(head);
    return it == head_substitutions.end() ? nullptr : it->second;
}

// Null means the head has no mapping, and the caller then rebuilds the node under its own head.
Node* ExpressionSubstituter::replace_head(Node* head, const std::vector<Node*>& args, bool symbol) const {
    Node* m = head_substitute(head);
    if (m == nullptr) return nullptr;
    ExpressionFactory& f = factory();
    // The replacement keeps the arguments; an instance or a parameter takes
    // none and stands alone.
    if (f.is_unresolved_symbol(m) || f.is_fluent_reference(m) || f.is_constant_reference(m)) return f.make_like(m, args);
    if (symbol && (f.is_instance_reference(m) || f.is_parameter_reference(m))) return f.make_bare(m);
    // A fluent or constant head needs a replacement that takes its arguments.
    throw InternalError("Cannot replace the head ")
        << print_expression(head) << " by " << print_expression(m)
        << ": the replacement must be a symbol, a fluent or a constant reference"
        << (symbol ? ", an instance or a parameter" : "");
}

Node* ExpressionSubstituter::walk_fluent_reference(Node* n) const {
    ExpressionFactory& f = factory();
    f.get_fluent_from_reference(n);  // raises for a fluent that no longer exists
    // The arguments are stripped for the lookup, so one entry for f serves both f(a) and f(b).
    Node* head = f.make_bare(n);
    std::vector<Node*> args = rebuilt_children(n);
    if (Node* r = replace_head(head, args, false)) return r;
    return f.make_like(n, args);
}

Node* ExpressionSubstituter::walk_constant_reference(Node* n) const {
    ExpressionFactory& f = factory();
    f.get_constant_from_reference(n);  // raises for a constant that no longer exists
    Node* head = f.make_bare(n);
    std::vector<Node*> args = rebuilt_children(n);
    if (Node* r = replace_head(head, args, false)) return r;
    return f.make_like(n, args);
}

Node* ExpressionSubstituter::walk_unresolved_symbol(Node* n) const {
    ExpressionFactory& f = factory();
    Node* head = f.make_bare(n);
    std::vector<Node*> args = rebuilt_children(n);
    // Passing true lets a symbol become an instance or a parameter, which drops the arguments.
    if (Node* r = replace_head(head, args, true)) return r;
    return f.make_like(n, args);
}

// With x mapped to y and y to x, x + y becomes y + x: y is stored for x without its own entry
// being consulted. When match_input is false, a compound key must be written with its children and
// head already substituted.
void ExpressionSubstituter::do_memoize_value(Node* n, Node* value) const {
    Node* key = match_input ? n : value;
    auto it = substitutions.find(key);
    ExpressionIdentity::do_memoize_value(n, it != substitutions.end() ? it->second : value);
}

}  // namespace ruvel::model
