// The applications of an expression: every fluent reference in it and every
// constant reference with at least one argument, at any depth, including
// those inside the arguments of others. Other kinds are walked as the free
// fluent analysis walks them.
#pragma once

#include "core/free_vars.h"

namespace ruvel::model {
class ExpressionFactory;
}

namespace ruvel::model {

class ExpressionFunApply : public ExpressionFreeVars {
public:
    explicit ExpressionFunApply(Environment& env) : ExpressionFreeVars(env) {}
    ~ExpressionFunApply() override = default;

    // The reference itself with the applications of its arguments.
    NodeSet walk_fluent_reference(Node* n) const override;
    // Empty without arguments; otherwise like a fluent reference.
    NodeSet walk_constant_reference(Node* n) const override;
};

// Whether the free variable parameters compiler lifts the nested reads of
// `inner`, an action's statement without its time: every fluent and every
// constant applied in it has a finite set of values, which an added
// parameter ranges over.
bool lifts_nested_reads(ExpressionFactory& ef, const ExpressionFunApply& fun_apply, Node* inner);

}  // namespace ruvel::model
