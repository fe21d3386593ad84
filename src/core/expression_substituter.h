// The identity rewriter plus two substitution maps.
//
// `substitutions` replaces whole expressions: with `match_input` the node as it
// came in is looked up, otherwise the node as rebuilt. A replacement is stored
// as it is, never walked again, so substitution is one simultaneous step.
// `head_substitutions` replaces the head of fluent references, constant
// references and unresolved symbols (keyed by the zero-argument reference)
// while keeping their rewritten arguments.
#pragma once

#include <unordered_map>

#include "core/expression_identity.h"

namespace ruvel::model {

class ExpressionSubstituter : public ExpressionIdentity {
public:
    ExpressionSubstituter(Environment& env, const std::unordered_map<Node*, Node*>& substitutions,
                          const std::unordered_map<Node*, Node*>& head_substitutions, bool match_input);
    ~ExpressionSubstituter() override = default;

    Node* walk_unresolved_symbol(Node* n) const override;
    Node* walk_fluent_reference(Node* n) const override;
    Node* walk_constant_reference(Node* n) const override;
    void do_memoize_value(Node* n, Node* value) const override;

protected:
    // What the head `head` is replaced by, or null; looks in
    // head_substitutions unless a derived walker keeps its heads elsewhere.
    virtual Node* head_substitute(Node* head) const;

    std::unordered_map<Node*, Node*> substitutions;
    std::unordered_map<Node*, Node*> head_substitutions;
    bool match_input;

private:
    // The head mapped to `head`, or null; builds the replacement for a head
    // of a fluent, constant or (with `symbol`) unresolved symbol.
    Node* replace_head(Node* head, const std::vector<Node*>& args, bool symbol) const;
};

}  // namespace ruvel::model
