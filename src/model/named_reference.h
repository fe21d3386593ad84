// The fluent reference a statement names, read through the constants its
// arguments name, and what a statement touches, shared by every check that
// matches one statement's fluents with another's: `validate`'s rule on
// interfering happenings and each planner's keeping apart what it calls so.
#pragma once

#include <functional>
#include <unordered_set>
#include <vector>

#include "core/node.h"

namespace ruvel::model {

class ExpressionFactory;
class ExpressionSimplifier;
class FluentImpl;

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
// A set is read element by element: a membership in a set fluent (`l2 in
// held`) reads the element, named as the set compiler names it, the set's
// reference with the element as one argument more (`held(l2)`; any element
// where the element reads a fluent). An assignment, an increase or a
// decrease (alone or joined by `and`) writes its target and reads the
// target's arguments and its value; an increase or a decrease reads its
// target too. A temporal statement touches what its body does. `user`, where
// given, maps each reference before it is named (a compiled copy to the
// fluent it stands for). Walked with an explicit stack; each reference once
// per kind of touch, in the order met.
std::vector<StatementTouch> statement_touches(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* statement,
                                              const std::function<Node*(Node*)>& user = {});

// Which reads a fold must keep.
struct ReadKeeping {
    // Whether something may change what a read names; a read of what
    // nothing changes interferes with nothing and may be folded away. Every
    // read counts when empty.
    std::function<bool(const NamedReference&)> may_change = {};
    // Fluents read as any of their references: those the caller's action
    // names through a fluent argument (`tok(pos)`), which a ground copy names
    // as one (`tok(l1)`).
    const std::unordered_set<const FluentImpl*>* any_reference = nullptr;
};

// Whether `folded`, the statement `written` with constants, facts or
// arguments put in and folded, no longer reads something `written` reads
// (`not (tok(l2) and false)` folded to true no longer reads tok(l2)). A
// condition folded to false drops nothing: it never holds, and what never
// happens interferes with nothing. A fold that changes what the statement
// writes is a compiler's reading of it (a union that adds one element writes
// that element only), not a lost read. A read is kept by the same reference,
// or by a read of any reference of its fluent.
bool folding_drops_a_read(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* written, Node* folded,
                          const ReadKeeping& keeping = {});

// `statement` folded by `simplify`, or as it stands where folding drops a
// read: a condition reads every fluent it names, whatever decides its
// value, so the compilers that fold statements keep what each reads for
// every planner and `validate`. A DivisionByZero of the fold propagates.
Node* fold_keeping_reads(ExpressionFactory& f, ExpressionSimplifier& simplify, Node* statement,
                         const ReadKeeping& keeping = {});

}  // namespace ruvel::model
