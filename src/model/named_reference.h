// The fluent reference a statement names, read through the constants its
// arguments name, and what a statement touches, shared by every check that
// matches one statement's fluents with another's: `validate`'s rule on
// interfering happenings and each planner's keeping apart what it calls so.
#pragma once

#include <functional>
#include <vector>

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

// One fluent reference a statement touches: as the statement writes it,
// as named_reference names it, and whether the statement writes it.
struct StatementTouch {
    Node* reference = nullptr;
    NamedReference named;
    bool writes = false;
};

// What `statement` touches as written, before anything is folded. A
// condition reads every reference it names, whatever operator it stands
// under (`p or true` and `p == p` read p) and in the arguments of others
// (`tok(pos)` reads pos and tok(pos), which may be any reference of tok).
// An assignment, an increase or a decrease (alone or joined by `and`)
// writes its target and reads the target's arguments and its value; an
// increase or a decrease reads its target too. A temporal statement touches
// what its body does. `user`, where given, maps each reference before it is
// named (a compiled copy to the fluent it stands for). Walked with an
// explicit stack; each reference once per kind of touch, in the order met.
std::vector<StatementTouch> statement_touches(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* statement,
                                              const std::function<Node*(Node*)>& user = {});

}  // namespace ruvel::model
