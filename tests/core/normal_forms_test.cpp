#include <algorithm>

#include "core/errors.h"
#include "core/to_nnf.h"
#include "expression_fixture.h"

namespace ruvel::model::testing {
namespace {

using Alternatives = std::vector<std::vector<std::string>>;

// Each conjunction as its sorted literal texts, alternatives in order.
Alternatives texts(const ToDNF::Result& dnf) {
    Alternatives result;
    for (const auto& conjunction : dnf) {
        std::vector<std::string> literals;
        for (Node* n : conjunction) literals.push_back(text(n));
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
    Node* all = f.make_forall({param}, {f.make_not(f.make_not(a))});
    struct Case {
        Node* input;
        std::string expected;
    };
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
        {f.make_and(std::vector<Node*>{}), "()"},
        {f.make_not(f.make_and(std::vector<Node*>{a, f.make_not(b), f.make_or(a, b)})),
         "((not a) or b or ((not a) and (not b)))"},
        {f.make_equals(a, bf), "(a == bf)"},
    };
    ToNNF nnf(env);
    for (const Case& c : cases) EXPECT_EQ(text(nnf(c.input)), c.expected) << text(c.input);
    EXPECT_TRUE(f.is_or(nnf(f.make_not(f.make_and(std::vector<Node*>{})))));
}

TEST_F(ExpressionTest, NegationNormalFormMakesNodesInAFixedOrder) {
    Node* a = p("a");
    Node* b = p("b");
    ToNNF nnf(env);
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

TEST_F(ExpressionTest, DisjunctiveNormalForm) {
    Node* a = p("a");
    Node* b = p("b");
    Node* c = p("c");
    Node* d = p("d");
    Node* g = fr("g");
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
    };
    for (const Case& c : cases) {
        ToDNF dnf(env);
        EXPECT_EQ(texts(dnf(c.input)), c.expected) << text(c.input);
    }
    ToDNF dnf(env);
    EXPECT_EQ(*dnf(f.make_equals(g, o1()))[0].begin(), f.make_equals(g, o1()));
}

TEST_F(ExpressionTest, DisjunctiveNormalFormRefusesNonConditions) {
    Node* a = p("a");
    Node* b = p("b");
    auto param = std::make_shared<ParameterImpl>("v", robot);
    Node* all = f.make_closed_interval(f.make_start_anchor(), f.make_end_anchor());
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
