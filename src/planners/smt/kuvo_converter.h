// Translates formulas of an SmtFactory into Z3 terms, once per node: the
// memo of the walker keeps every term for the converter's life, and each
// variable or function symbol is declared once. Part of the solver adapter
// (see kuvo_term.h for why this header may name Z3 types).
//
// With strict gaps on (optimising solvers), a strict comparison a < b of
// real terms becomes a + gap <= b, and the converter queues the side
// condition (a + gap <= b) or (b <= a) for the solver to assert: the two
// terms are then never closer than the gap unless equal or ordered the
// other way, so the comparison keeps its exact meaning under negation too.
// Z3's optimiser reports the infimum of an objective bounded by strict
// inequalities as if every strict gap were 1, and never returns a model
// near the true infimum; with the gap, optima are exact for plans whose
// distinct happenings lie at least the gap apart.
#pragma once

#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "planners/smt/formula_walker.h"
#include "planners/smt/kuvo_term.h"

namespace ruvel::smt {

class SmtFactory;

class KuvoConverter : public FormulaWalker<KitTerm> {
public:
    // A null gap keeps strict comparisons as they are.
    KuvoConverter(Environment& env, SmtFactory& factory, Z3_context context, const rational* strict_gap);
    ~KuvoConverter() override = default;

    KitTerm walk_and(Node* n) override;
    KitTerm walk_or(Node* n) override;
    KitTerm walk_not(Node* n) override;
    KitTerm walk_imply(Node* n) override;
    KitTerm walk_iff(Node* n) override;
    KitTerm walk_equals(Node* n) override;
    KitTerm walk_lt(Node* n) override;
    KitTerm walk_le(Node* n) override;
    KitTerm walk_gt(Node* n) override;
    KitTerm walk_ge(Node* n) override;
    KitTerm walk_times(Node* n) override;
    KitTerm walk_plus(Node* n) override;
    KitTerm walk_div(Node* n) override;
    KitTerm walk_minus(Node* n) override;
    KitTerm walk_ite(Node* n) override;
    KitTerm walk_true(Node* n) override;
    KitTerm walk_false(Node* n) override;
    KitTerm walk_rational_constant(Node* n) override;
    KitTerm walk_integer_constant(Node* n) override;
    KitTerm walk_variable(Node* n) override;
    KitTerm walk_function_application(Node* n) override;

    // The side conditions queued since the last call, handed over.
    std::vector<KitTerm> take_side_conditions();

    // The Z3 sort of a factory type, held by `holder`; SmtSolverError for a
    // kind other than Boolean, real and integer.
    Z3_sort sort_of(const SmtType* type, KitTerm& holder);

private:
    using Binary = Z3_ast (*)(Z3_context, unsigned, const Z3_ast[]);

    const KitTerm& child(Node* n, std::size_t i) const { return memoized_value(n->child(i)); }
    // The children's terms folded from the left with `op`; `empty` for none.
    KitTerm fold(Node* n, Binary op, KitTerm empty);
    KitTerm binary(Binary op, const KitTerm& a, const KitTerm& b);
    KitTerm number(const std::string& text, bool real);
    KitTerm less_equal(const KitTerm& a, const KitTerm& b);
    // a < b, exact or with the strict gap.
    KitTerm less_than(const KitTerm& a, const KitTerm& b);
    // The declaration of a symbol node, made on first use.
    Z3_func_decl declaration(Node* symbol);

    std::unordered_map<Node*, KitTerm> declarations_;
    SmtFactory& factory_;
    Z3_context context_;
    KitTerm gap_;
    std::vector<KitTerm> side_conditions_;
};

}  // namespace ruvel::smt
