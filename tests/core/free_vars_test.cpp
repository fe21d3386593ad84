/*
 * Checks two walkers over expressions: one collects the fluent references that an expression reads
 * or writes, the other tells whether a node of a given kind occurs in it. They do not search the
 * same places. Neither enters the arguments of an unresolved symbol, but a set constant is
 * searched by the second and skipped by the first.
 */
#include <algorithm>

#include "core/free_vars.h"
#include "expression_fixture.h"

namespace ruvel::model::testing {
namespace {

// The printed members of a node set, sorted.
std::vector<std::string> sorted_texts(const std::unordered_set<Node*>& nodes) {
    std::vector<std::string> result;
    for (Node* n : nodes) result.push_back(text(n));
    // The set has no fixed order, so without sorting the comparison with the expected list could
    // fail by chance.
    std::sort(result.begin(), result.end());
    return result;
}

TEST_F(ExpressionTest, FreeVarsGivesTheFluentReferencesReadOrWritten) {
    Node* x = p("x");
    Node* gx = fr("g", {x});
    auto all = f.make_closed_interval(f.make_start_anchor(), f.make_end_anchor());
    auto param = std::make_shared<ParameterImpl>("v", robot);
    Node* v = f.make_parameter_reference(param);
    struct Case {
        Node* expression;
        std::vector<std::string> fluents;
    };
    // A fluent nested in an argument counts as well as the outer one, so f(g(x)) gives two
    // entries. A constant is not collected, but its arguments are searched. Scoping yields the
    // fluent after the dot and leaves out the one before it.
    const Case cases[] = {
        {fr("f", {gx}), {"f(g(x))", "g(x)"}},
        {cr("c", {gx}), {"g(x)"}},
        {cr("c", {o1()}), {}},
        {sym("s", {gx}), {}},
        {f.make_set_constant({fr("f"), o1()}), {}},
        {f.make_scoping(fr("o"), fr("f")), {"f"}},
        {f.make_assign(fr("f"), f.make_plus(fr("g"), i(1))), {"f", "g"}},
        {f.make_sqrt(fr("f"), i(3)), {"f"}},
        {f.make_not(f.make_lt(fr("f"), fr("g"))), {"f", "g"}},
        {f.make_temporal_expression(all, f.make_increase(fr("h"), q(1, 2))), {"h"}},
        {f.make_forall({param}, {f.make_equals(fr("f", {v}), o1())}), {"f(v)"}},
        {f.make_contains(f.make_point_interval(fr("f")), fr("g"), "l"), {"f", "g"}},
        {f.make_and(std::vector<Node*>{}), {}},
        {f.make_action_status_is(std::make_shared<ActionImpl>(env, "move", std::vector<std::string>{}, false),
                                 "done"),
         {}},
    };
    for (const Case& c : cases) {
        // New for each case, so nothing collected for one expression can show up in the next.
        ExpressionFreeVars free_vars(env);
        EXPECT_EQ(sorted_texts(free_vars(c.expression)), c.fluents) << text(c.expression);
    }
}

TEST_F(ExpressionTest, CheckContainsLooksBelowCompoundsButNotIntoSymbols) {
    auto param = std::make_shared<ParameterImpl>("v", robot);
    Node* all = f.make_forall({param}, {t()});
    struct Case {
        ExpressionKind kind;
        Node* expression;
        bool contains;
    };
    // The root counts too: a lone time anchor contains Time. Arguments of a fluent are searched,
    // so g(r1, 1) contains an integer constant.
    const Case cases[] = {
        {ExpressionKind::Forall, f.make_not(all), true},
        {ExpressionKind::Forall, sym("s", {all}), false},
        {ExpressionKind::FluentReference, f.make_set_constant({o1(), fr("g")}), true},
        {ExpressionKind::FluentReference, f.make_set_constant({}), false},
        {ExpressionKind::And, f.make_and(p("a"), p("b")), true},
        {ExpressionKind::And, f.make_or(p("a"), p("b")), false},
        {ExpressionKind::Time, f.make_plus(p("a"), f.make_time_anchor()), true},
        {ExpressionKind::Time, f.make_time_anchor(), true},
        {ExpressionKind::Duration, f.make_time_anchor(), false},
        {ExpressionKind::Assign, f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()),
                                                            f.make_assign(fr("g"), i(1))),
         true},
        {ExpressionKind::IntegerConstant, fr("g", {o1(), i(1)}), true},
        {ExpressionKind::IntegerConstant, cr("k", {o1()}), false},
    };
    for (const Case& c : cases) {
        CheckContainsWalker walker(env, c.kind);
        EXPECT_EQ(walker(c.expression), c.contains) << text(c.expression);
    }
}

TEST_F(ExpressionTest, CheckContainsAcceptsTheKindNumber) {
    // The kind can also be given as a plain int, hence the cast from the enum.
    CheckContainsWalker walker(env, static_cast<int>(ExpressionKind::Not));
    EXPECT_TRUE(walker(f.make_and(p("a"), f.make_not(p("b")))));
}

}  // namespace
}  // namespace ruvel::model::testing
