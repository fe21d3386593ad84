#include "core/expression_substituter.h"

#include "core/errors.h"
#include "core/expression_factory.h"

namespace ruvel::model {

ExpressionSubstituter::ExpressionSubstituter(Environment& env,
                                             const std::unordered_map<Node*, Node*>& subs,
                                             const std::unordered_map<Node*, Node*>& heads,
                                             bool match)
    : ExpressionIdentity(env), substitutions(subs), head_substitutions(heads), match_input(match) {}

Node* ExpressionSubstituter::head_substitute(Node* head) const {
    auto it = head_substitutions.find(head);
    return it == head_substitutions.end() ? nullptr : it->second;
}

Node* ExpressionSubstituter::replace_head(Node* head, const std::vector<Node*>& args, bool symbol) const {
    Node* m = head_substitute(head);
    if (m == nullptr) return nullptr;
    ExpressionFactory& f = factory();
    if (f.is_unresolved_symbol(m)) return f.make_unresolved_symbol(f.get_name_from_unresolved_symbol(m), args);
    if (f.is_fluent_reference(m)) return f.make_fluent_reference(f.get_fluent_from_reference(m), args);
    if (f.is_constant_reference(m)) return f.make_constant_reference(f.get_constant_from_reference(m), args);
    if (symbol && f.is_instance_reference(m)) return f.make_instance_reference(f.get_instance_from_reference(m));
    if (symbol && f.is_parameter_reference(m)) return f.make_parameter_reference(f.get_parameter_from_reference(m));
    throw InternalError("");
}

Node* ExpressionSubstituter::walk_fluent_reference(Node* n) const {
    ExpressionFactory& f = factory();
    auto fluent = f.get_fluent_from_reference(n);
    Node* head = f.make_fluent_reference(fluent, {});
    std::vector<Node*> args = rebuilt_children(n);
    if (Node* r = replace_head(head, args, false)) return r;
    return f.make_fluent_reference(fluent, args);
}

Node* ExpressionSubstituter::walk_constant_reference(Node* n) const {
    ExpressionFactory& f = factory();
    auto constant = f.get_constant_from_reference(n);
    Node* head = f.make_constant_reference(constant, {});
    std::vector<Node*> args = rebuilt_children(n);
    if (Node* r = replace_head(head, args, false)) return r;
    return f.make_constant_reference(constant, args);
}

Node* ExpressionSubstituter::walk_unresolved_symbol(Node* n) const {
    ExpressionFactory& f = factory();
    std::string name = f.get_name_from_unresolved_symbol(n);
    Node* head = f.make_unresolved_symbol(name, {});
    std::vector<Node*> args = rebuilt_children(n);
    if (Node* r = replace_head(head, args, true)) return r;
    return f.make_unresolved_symbol(name, args);
}

void ExpressionSubstituter::do_memoize_value(Node* n, Node* value) const {
    Node* key = match_input ? n : value;
    auto it = substitutions.find(key);
    ExpressionIdentity::do_memoize_value(n, it != substitutions.end() ? it->second : value);
}

}  // namespace ruvel::model
