/*
 * Checks two conversions of conditions: one pushes negations down to the atoms and rewrites
 * implications and equivalences with and/or, the other turns a condition into a list of
 * alternatives, each a set of literals that hold together. The second refuses implications and
 * equivalences, so these have to go through the first beforehand. For the first, the order in
 * which nodes are made matters as much as the result; serial numbers make it visible, and a plain
 * recursive version serves as the reference.
 */
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/to_nnf.h"
#include "expression_fixture.h"
#include "long_text.h"

namespace ruvel::model::testing {
namespace {

using ruvel::testing::same_long_text;

using Alternatives = std::vector<std::vector<std::string>>;

// Each conjunction as its sorted literal texts, alternatives in order.
Alternatives texts(const ToDNF::Result& dnf) {
    Alternatives result;
    for (const auto& conjunction : dnf) {
        std::vector<std::string> literals;
        for (Node* n : conjunction) literals.push_back(text(n));
        // The literals of a conjunction have no fixed order, so they are sorted here. The
        // alternatives stay as they come, because their order is part of what the tests expect.
        std::sort(literals.begin(), literals.end());
        result.push_back(literals);
    }
    return result;
}

TEST_F(ExpressionTest, NegationNormalForm) {
    Node* a = p("a");
    Node* b = p("b");
    Node* x = fr("x");
    Node* y = fr("y");
    Node* bf = fr("bf", {}, bool_type);
    Node* bg = fr("bg", {}, bool_type);
    Node* bc = cr("bc", {}, bool_type);
    auto param = std::make_shared<ParameterImpl>("v", robot);
    // A quantifier is treated as an atom: the double negation in its body stays, and a negation
    // outside ends up in front of it.
    Node* all = f.make_forall({param}, {f.make_not(f.make_not(a))});
    struct Case {
        Node* input;
        std::string expected;
    };
    // An equality is rewritten like an equivalence when its left side is a Boolean fluent, a
    // Boolean constant or true. The left side decides, so (a == bf) stays whole: a is an integer
    // parameter.
    const Case cases[] = {
        {f.make_not(f.make_not(a)), "a"},
        {f.make_not(f.make_and(a, b)), "((not a) or (not b))"},
        {f.make_not(f.make_or(a, b)), "((not a) and (not b))"},
        {f.make_imply(a, b), "((not a) or b)"},
        {f.make_not(f.make_imply(a, b)), "(a and (not b))"},
        {f.make_iff(a, b), "((a and b) or ((not a) and (not b)))"},
        {f.make_not(f.make_iff(a, b)), "(((not a) or (not b)) and (a or b))"},
        {f.make_equals(bf, bg), "((bf and bg) or ((not bf) and (not bg)))"},
        {f.make_equals(bc, a), "((bc and a) or ((not bc) and (not a)))"},
        {f.make_not(f.make_equals(t(), a)), "(((not true) or (not a)) and (true or a))"},
        {f.make_not(f.make_equals(x, i(3))), "(not (x == 3))"},
        {f.make_not(f.make_lt(x, y)), "(not (x < y))"},
        {f.make_not(t()), "(not true)"},
        {f.make_not(all), "(not forall (robot v ) {(not (not a));})"},
        {f.make_and(std::vector<Node*>{}), "true"},
        {f.make_not(f.make_and(std::vector<Node*>{a, f.make_not(b), f.make_or(a, b)})),
         "((not a) or b or ((not a) and (not b)))"},
        {f.make_equals(a, bf), "(a == bf)"},
    };
    ToNNF nnf(env);
    for (const Case& c : cases) EXPECT_EQ(text(nnf(c.input)), c.expected) << text(c.input);
    // An empty or prints as false, just as the Boolean constant does, so the text would not show
    // which node came out.
    EXPECT_TRUE(f.is_or(nnf(f.make_not(f.make_and(std::vector<Node*>{})))));
}

TEST_F(ExpressionTest, NegationNormalFormMakesNodesInAFixedOrder) {
    Node* a = p("a");
    Node* b = p("b");
    ToNNF nnf(env);
    // The calls below look up nodes that this conversion has already made. One it had not made
    // would get a later serial number than result and break the chain of comparisons.
    Node* result = nnf(f.make_iff(a, b));
    // The pair of opposite polarity is made first, each pair conclusion first.
    Node* not_b = f.make_not(b);
    Node* not_a = f.make_not(a);
    Node* both_false = f.make_and(not_a, not_b);
    Node* both_true = f.make_and(a, b);
    EXPECT_LT(not_b->id, not_a->id);
    EXPECT_LT(not_a->id, both_false->id);
    EXPECT_LT(both_false->id, both_true->id);
    EXPECT_LT(both_true->id, result->id);

    Node* c = p("c");
    Node* d = p("d");
    Node* e = p("e");
    // imply: the conclusion before the premise.
    nnf(f.make_imply(e, f.make_imply(c, d)));
    EXPECT_LT(f.make_not(c)->id, f.make_not(e)->id);
}

// The conversion as the plain recursive definition states it; the order in
// which it makes nodes is the reference for the conversion's own order.
Node* reference_nnf(ExpressionFactory& f, Node* e, bool p) {
    // p is the polarity: true asks for the normal form of e, false for that of its negation. A
    // negation makes no node here and just flips p, so not not a comes back as a.
    if (f.is_not(e)) return reference_nnf(f, e->child(0), !p);
    if (f.is_and(e) || f.is_or(e)) {
        std::vector<Node*> parts;
        for (Node* c : *e) parts.push_back(reference_nnf(f, c, p));
        // The result is an and for an and with p true or an or with p false; the other two cases
        // give an or.
        return f.is_and(e) == p ? f.make_and(parts) : f.make_or(parts);
    }
    if (f.is_imply(e)) {
        // Separate statements fix the order of node creation, since C++ leaves the order in which
        // call arguments are evaluated open.
        Node* b = reference_nnf(f, e->child(1), p);
        Node* a = reference_nnf(f, e->child(0), !p);
        return p ? f.make_or(a, b) : f.make_and(a, b);
    }
    if (f.is_iff(e) || (f.is_equals(e) && f.is_boolean_constant(e->child(0)))) {
        // Each side is converted once per polarity. With p true, (not a and not b) is made before
        // (a and b), yet (a and b) comes first in the result.
        Node* nb = reference_nnf(f, e->child(1), !p);
        Node* na = reference_nnf(f, e->child(0), !p);
        Node* opposite = p ? f.make_and(na, nb) : f.make_or(na, nb);
        Node* sb = reference_nnf(f, e->child(1), p);
        Node* sa = reference_nnf(f, e->child(0), p);
        Node* same = p ? f.make_and(sa, sb) : f.make_or(sa, sb);
        return p ? f.make_or(same, opposite) : f.make_and(same, opposite);
    }
    return p ? e : f.make_not(e);
}

// Every node of an expression by its text, with its serial number.
std::map<std::string, std::uint64_t> serials(Node* root) {
    std::map<std::string, std::uint64_t> out;
    std::vector<Node*> todo{root};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (!out.emplace(text(n), n->id).second) continue;
        for (Node* c : *n) todo.push_back(c);
    }
    return out;
}

TEST(NegationNormalForm, MakesNodesInTheOrderOfTheRecursiveDefinition) {
    // Conditions over the atoms a, b, c that mix every rewritten connective.
    using Builder = Node* (*)(ExpressionFactory&);
    const Builder builders[] = {
        [](ExpressionFactory& f) {
            Node* a = f.make_unresolved_symbol("a", {});
            Node* b = f.make_unresolved_symbol("b", {});
            Node* c = f.make_unresolved_symbol("c", {});
            return f.make_not(f.make_iff(f.make_imply(a, f.make_not(b)), f.make_or(std::vector<Node*>{c, a, b})));
        },
        [](ExpressionFactory& f) {
            Node* a = f.make_unresolved_symbol("a", {});
            Node* b = f.make_unresolved_symbol("b", {});
            Node* c = f.make_unresolved_symbol("c", {});
            Node* inner = f.make_equals(f.make_boolean_constant(false), f.make_and(f.make_not(c), b));
            return f.make_and(std::vector<Node*>{f.make_imply(inner, a), f.make_not(f.make_iff(b, inner)), c});
        },
    };
    for (Builder build : builders) {
        // In a shared environment the second conversion would find the nodes of the first and its
        // own order would not show. The same builder runs in both, so the inputs start from equal
        // serial numbers.
        Environment reference_env;
        ExpressionFactory& rf = reference_env.expression_factory;
        Node* expected = reference_nnf(rf, build(rf), true);
        Environment env;
        Node* actual = ToNNF(env)(build(env.expression_factory));
        EXPECT_EQ(text(actual), text(expected));
        EXPECT_EQ(serials(actual), serials(expected)) << text(expected);
    }
}

// The conversion keeps its own stack: this depth overflows the call stack of
// a recursive conversion under the sanitizers.
TEST_F(ExpressionTest, NegationNormalFormOfAVeryDeepCondition) {
    const int depth = 100000;
    Node* a = p("a");
    Node* b = p("b");
    // e(0) = a, e(k + 1) = e(k) implies b: the result alternates between
    // "(... or b)" and "(... and (not b))" from the outside in.
    Node* e = a;
    for (int k = 0; k < depth; ++k) e = f.make_imply(e, b);
    std::string open(depth, '(');
    std::string tail;
    // e(k) is reached with positive polarity when depth - k is even. For depth 2 the result is ((a
    // and (not b)) or b): k = 1 adds " and (not b))" and k = 2 adds " or b)". The two negations
    // around e cancel out.
    for (int k = 1; k <= depth; ++k) tail += (depth - k) % 2 == 0 ? " or b)" : " and (not b))";
    const std::string base = depth % 2 == 0 ? "a" : "(not a)";
    EXPECT_TRUE(same_long_text(text(ToNNF(env)(f.make_not(f.make_not(e)))), open + base + tail));
}

TEST_F(ExpressionTest, DisjunctiveNormalForm) {
    Node* a = p("a");
    Node* b = p("b");
    Node* c = p("c");
    Node* d = p("d");
    Node* g = fr("g");
    // A disjunction of nothing is false: it has no alternatives and leaves none to a conjunction
    // it is part of. A conjunction of nothing is true and gives one alternative without literals.
    Node* none = f.make_or(std::vector<Node*>{});
    struct Case {
        Node* input;
        Alternatives expected;
    };
    const Case cases[] = {
        {f.make_and(f.make_or(a, b), f.make_or(c, d)), {{"a", "c"}, {"a", "d"}, {"b", "c"}, {"b", "d"}}},
        {f.make_or(a, a), {{"a"}, {"a"}}},
        {f.make_and(a, a), {{"a"}}},
        {f.make_equals(o1(), g), {{"(g == r1)"}}},
        {f.make_equals(g, o1()), {{"(g == r1)"}}},
        {f.make_equals(a, o1()), {{"(a == r1)"}}},
        {f.make_not(a), {{"(not a)"}}},
        {none, {}},
        {f.make_and(a, none), {}},
        {f.make_and(std::vector<Node*>{}), {{}}},
        {f.make_or(a, f.make_and(std::vector<Node*>{})), {{"a"}, {}}},
        {f.make_and(a, fl()), {{"a", "false"}}},
        {f.make_or(a, t()), {{"a"}, {"true"}}},
        {f.make_and(std::vector<Node*>{f.make_or(a, b), c, f.make_or(std::vector<Node*>{d, a, b})}),
         {{"a", "c", "d"}, {"a", "c"}, {"a", "b", "c"}, {"b", "c", "d"}, {"a", "b", "c"}, {"b", "c"}}},
        {f.make_lt(fr("g"), i(2)), {{"(g < 2)"}}},
        // A conjunct with one alternative extends every alternative so far.
        {f.make_and(f.make_or(a, b), f.make_and(c, d)), {{"a", "c", "d"}, {"b", "c", "d"}}},
        // Extending the first conjunct's alternatives leaves its own form as it was.
        {f.make_or(f.make_and(a, c), a), {{"a", "c"}, {"a"}}},
    };
    // For (a or b) and c and (d or a or b), the first two conjuncts give {a, c} and {b, c}, and
    // each is then extended by d, a and b in turn. Adding a to {a, c} changes nothing, as it is a
    // set. The alternative {a, b, c} arises twice and is kept twice.
    for (const Case& c : cases) {
        ToDNF dnf(env);
        EXPECT_EQ(texts(dnf(c.input)), c.expected) << text(c.input);
    }
    ToDNF dnf(env);
    // An equality with the instance on the left is turned round, as the table shows; this one has
    // it on the right already and must come back as the same node.
    EXPECT_EQ(*dnf(f.make_equals(g, o1()))[0].begin(), f.make_equals(g, o1()));
}

TEST_F(ExpressionTest, DisjunctiveNormalFormRefusesNonConditions) {
    Node* a = p("a");
    Node* b = p("b");
    auto param = std::make_shared<ParameterImpl>("v", robot);
    Node* all = f.make_closed_interval(f.make_start_anchor(), f.make_end_anchor());
    // The last case hides an equivalence inside a sum, so the operands of a comparison are looked
    // at as well.
    const std::vector<Node*> cases = {
        f.make_not(f.make_imply(a, b)),
        f.make_iff(a, b),
        f.make_and(a, f.make_assign(fr("g"), i(1))),
        f.make_or(a, f.make_increase(fr("g"), i(1))),
        f.make_decrease(fr("g"), i(1)),
        f.make_in_assign(f.make_duration_anchor(), f.make_point_interval(i(1))),
        all,
        f.make_temporal_expression(all, a),
        f.make_forall({param}, {a}),
        f.make_contains(all, nullptr, ""),
        f.make_lt(f.make_plus(a, f.make_iff(a, b)), b),
    };
    for (Node* e : cases) {
        ToDNF dnf(env);
        try {
            dnf(e);
            ADD_FAILURE() << text(e);
        } catch (const InternalError& error) {
            EXPECT_STREQ(error.what(), "InternalError: Not supported!");
        }
    }
}

}  // namespace
}  // namespace ruvel::model::testing
