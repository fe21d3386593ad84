/*
 * Translates formulas into Z3 terms bottom-up: each walk operation combines the terms already
 * built for the children, and the walker keeps the result. Symbols are declared at their first use
 * and the declaration is reused afterwards. With a strict gap set, a strict comparison that
 * involves a real becomes a separated one and leaves a side condition behind. The caller therefore
 * has to collect the side conditions after a conversion and assert them along with the term.
 */
#include "planners/smt/kuvo_converter.h"

#include "core/errors.h"
#include "planners/smt/smt_factory.h"

namespace ruvel::smt {

namespace {

// Z3 builds these two from a pair of terms, while its and, or, add and mul take a count and an
// array. The wrappers give them the array form that binary() calls with.
Z3_ast mk_iff(Z3_context c, unsigned, const Z3_ast args[]) { return Z3_mk_iff(c, args[0], args[1]); }
Z3_ast mk_le(Z3_context c, unsigned, const Z3_ast args[]) { return Z3_mk_le(c, args[0], args[1]); }

bool is_real(Z3_context c, const KitTerm& t) {
    return Z3_get_sort_kind(c, Z3_get_sort(c, t.get())) == Z3_REAL_SORT;
}

}  // namespace

KuvoConverter::KuvoConverter(Environment& env, SmtFactory& factory, Z3_context context, const rational* strict_gap)
    : FormulaWalker<KitTerm>(env), factory_(factory), context_(context) {
    // Without a gap, gap_ stays empty and less_than keeps strict comparisons exact.
    if (strict_gap != nullptr) gap_ = number(strict_gap->str(), true);
}

// Hands the conditions over and leaves the list empty. Converting the same formula again finds its
// stored term and adds no conditions, so the caller must keep those it has taken.
std::vector<KitTerm> KuvoConverter::take_side_conditions() { return std::exchange(side_conditions_, {}); }

KitTerm KuvoConverter::binary(Binary op, const KitTerm& a, const KitTerm& b) {
    Z3_ast args[2] = {a.get(), b.get()};
    return kit_term(context_, op(context_, 2, args));
}

// Nests to the left: a, b, c become op(op(a, b), c). A single child is returned unchanged, and no
// children give the neutral element passed as `empty`.
KitTerm KuvoConverter::fold(Node* n, Binary op, KitTerm empty) {
    if (n->arity == 0) return empty;
    KitTerm result = child(n, 0);
    for (std::size_t i = 1; i < n->arity; ++i) result = binary(op, result, child(n, i));
    return result;
}

KitTerm KuvoConverter::number(const std::string& text, bool real) {
    Z3_sort sort = real ? Z3_mk_real_sort(context_) : Z3_mk_int_sort(context_);
    return kit_term(context_, Z3_mk_numeral(context_, text.c_str(), sort));
}

KitTerm KuvoConverter::less_equal(const KitTerm& a, const KitTerm& b) { return binary(mk_le, a, b); }

KitTerm KuvoConverter::less_than(const KitTerm& a, const KitTerm& b) {
    // Exact form: a < b is "not b <= a". It also serves two non-real operands when a gap is set.
    if (!gap_ || !(is_real(context_, a) || is_real(context_, b))) {
        return kit_term(context_, Z3_mk_not(context_, less_equal(b, a).get()));
    }
    // The side condition forbids differences between zero and the gap, so that the negation of the
    // separated form still means b <= a. With a gap of 0.01, a = 1 and b = 1.005 satisfy neither
    // 1.01 <= b nor b <= a and are excluded.
    KitTerm separated = less_equal(binary(Z3_mk_add, a, gap_), b);
    side_conditions_.push_back(binary(Z3_mk_or, separated, less_equal(b, a)));
    return separated;
}

KitTerm KuvoConverter::walk_and(Node* n) { return fold(n, Z3_mk_and, kit_term(context_, Z3_mk_true(context_))); }
KitTerm KuvoConverter::walk_or(Node* n) { return fold(n, Z3_mk_or, kit_term(context_, Z3_mk_false(context_))); }
KitTerm KuvoConverter::walk_plus(Node* n) { return fold(n, Z3_mk_add, number("0", false)); }
KitTerm KuvoConverter::walk_times(Node* n) { return fold(n, Z3_mk_mul, number("1", false)); }

KitTerm KuvoConverter::walk_not(Node* n) { return kit_term(context_, Z3_mk_not(context_, child(n, 0).get())); }

KitTerm KuvoConverter::walk_imply(Node* n) {
    KitTerm negated = kit_term(context_, Z3_mk_not(context_, child(n, 0).get()));
    return binary(Z3_mk_or, negated, child(n, 1));
}

KitTerm KuvoConverter::walk_iff(Node* n) { return binary(mk_iff, child(n, 0), child(n, 1)); }

KitTerm KuvoConverter::walk_equals(Node* n) {
    // Where this gives no term, the two sides are related by an equivalence instead.
    Z3_ast equal = Z3_mk_eq(context_, child(n, 0).get(), child(n, 1).get());
    if (KitTerm term = kit_term_or_none(context_, equal)) return term;
    return walk_iff(n);
}

KitTerm KuvoConverter::walk_le(Node* n) { return less_equal(child(n, 0), child(n, 1)); }
// Swaps the operands, since a >= b is b <= a; walk_gt does the same with less_than, so the gap is
// handled in one place.
KitTerm KuvoConverter::walk_ge(Node* n) { return less_equal(child(n, 1), child(n, 0)); }
KitTerm KuvoConverter::walk_lt(Node* n) { return less_than(child(n, 0), child(n, 1)); }
KitTerm KuvoConverter::walk_gt(Node* n) { return less_than(child(n, 1), child(n, 0)); }

KitTerm KuvoConverter::walk_minus(Node* n) {
    // Subtraction is a sum with the negated operand: 7 - 3 becomes 7 + 3 * -1.
    KitTerm negated = binary(Z3_mk_mul, child(n, 1), number("-1", false));
    return binary(Z3_mk_add, child(n, 0), negated);
}

KitTerm KuvoConverter::walk_div(Node* n) {
    Node* divisor = n->child(1);
    // Only a constant divisor keeps the term linear; it is turned into a factor, so x / 4 becomes
    // x * 1/4.
    if (!factory_.is_rational_constant(divisor)) throw SmtSolverError("Non-Linear division found!");
    rational inverse = rational(1) / factory_.get_rational_constant(divisor);
    return binary(Z3_mk_mul, child(n, 0), number(inverse.str(), true));
}

KitTerm KuvoConverter::walk_ite(Node* n) {
    const KitTerm& c = child(n, 0);
    const KitTerm& t = child(n, 1);
    const KitTerm& e = child(n, 2);
    if (KitTerm term = kit_term_or_none(context_, Z3_mk_ite(context_, c.get(), t.get(), e.get()))) return term;
    // Boolean form of the choice, (not c or t) and (c or e): a true c leaves t, a false c leaves
    // e. It makes sense only for Boolean branches.
    KitTerm not_c = kit_term(context_, Z3_mk_not(context_, c.get()));
    return binary(Z3_mk_and, binary(Z3_mk_or, not_c, t), binary(Z3_mk_or, c, e));
}

KitTerm KuvoConverter::walk_true(Node*) { return kit_term(context_, Z3_mk_true(context_)); }
KitTerm KuvoConverter::walk_false(Node*) { return kit_term(context_, Z3_mk_false(context_)); }

KitTerm KuvoConverter::walk_rational_constant(Node* n) {
    return number(factory_.get_rational_constant(n).str(), true);
}

KitTerm KuvoConverter::walk_integer_constant(Node* n) {
    return number(factory_.get_integer_constant(n).str(), false);
}

KitTerm KuvoConverter::walk_variable(Node* n) {
    // A variable is an application of its declared symbol to no arguments.
    return kit_term(context_, Z3_mk_app(context_, declaration(n), 0, nullptr));
}

KitTerm KuvoConverter::walk_function_application(Node* n) {
    Z3_func_decl decl = declaration(factory_.get_applied_function(n));
    std::vector<Z3_ast> args;
    args.reserve(n->arity);
    for (std::size_t i = 0; i < n->arity; ++i) args.push_back(child(n, i).get());
    return kit_term(context_, Z3_mk_app(context_, decl, static_cast<unsigned>(args.size()), args.data()));
}

// Returns the raw sort and puts the same sort in `holder`, which the caller keeps until it has
// finished using the raw handle.
Z3_sort KuvoConverter::sort_of(const SmtType* type, KitTerm& holder) {
    Z3_sort sort;
    switch (type->kind) {
        case 0: sort = Z3_mk_bool_sort(context_); break;
        case 1: sort = Z3_mk_real_sort(context_); break;
        case 2: sort = Z3_mk_int_sort(context_); break;
        default: throw SmtSolverError("Unknown type found in conversion to Kuvo");
    }
    holder = kit_term(context_, Z3_sort_to_ast(context_, sort));
    return sort;
}

Z3_func_decl KuvoConverter::declaration(Node* symbol) {
    auto it = declarations_.find(symbol);
    if (it == declarations_.end()) {
        SmtType* type = factory_.get_variable_type(symbol);
        KitTerm range_holder;
        Z3_sort range = sort_of(type, range_holder);
        // One holder for each argument sort, all alive until the declaration below has been made.
        std::vector<KitTerm> holders(type->argument_types.size());
        std::vector<Z3_sort> domain;
        for (std::size_t i = 0; i < holders.size(); ++i) domain.push_back(sort_of(type->argument_types[i], holders[i]));
        Z3_symbol name = Z3_mk_string_symbol(context_, factory_.get_variable_name(symbol).c_str());
        Z3_func_decl decl =
            Z3_mk_func_decl(context_, name, static_cast<unsigned>(domain.size()), domain.data(), range);
        // Checked before the insertion, so that an error raised here leaves no entry for the
        // symbol.
        check_kit_error(context_);
        it = declarations_.emplace(symbol, KitTerm(context_, Z3_func_decl_to_ast(context_, decl))).first;
    }
    return Z3_to_func_decl(context_, it->second.get());
}

}  // namespace ruvel::smt
