// The fluent reference a statement names, read through the constants its
// arguments name, shared by every check that matches one statement's
// fluents with another's.
#pragma once

#include "core/node.h"

namespace ruvel::model {

class ExpressionFactory;
class ExpressionSimplifier;

struct NamedReference {
    // The reference with each argument folded (h(c) with constant L c :=
    // l1 is h(l1), a constant object's member r1.pos likewise).
    Node* node = nullptr;
    // An argument still reads a fluent or a parameter (h(sel)): the
    // reference may be any reference of its fluent.
    bool open = false;
};

// `reference` is a fluent reference; `simplify` folds its arguments.
NamedReference named_reference(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* reference);

}  // namespace ruvel::model
