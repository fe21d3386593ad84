/*
 * Exercises the compiler that turns set-valued fluents and constants into boolean ones with an
 * extra element parameter, so that "i1 in S" becomes S(i1). A first group drives the expression
 * rewriter alone, over replacement fluents built by hand; a second compiles whole problems and
 * looks at the fluents, constants, actions, metrics and refusals that come out. A third carries
 * actions, plans and post-conditions between the input and the compiled problem, which needs the
 * same compiler object that produced the result. The last tests start from parsed text and compare
 * the printed output. The fixtures derive from one another and share one small world: three items,
 * two robots, and fluents both with and without sets.
 */
#include "compilers/set_compiler.h"

#include <functional>
#include <set>
#include <stdexcept>

#include "compilers/compiler_fixture.h"
#include "compilers/flattener.h"
#include "compilers/set_expression_compiler.h"
#include "model/set.h"
#include "parsers/anmlparser.h"
#include "parsers/anml_test_support.h"

namespace ruvel::testing {
namespace {

using model::ExpressionSetCompiler;
using model::SetCompiler;

// The children of a conjunction, as a set (conjunct order follows hash
// tables and is checked separately where it matters).
std::set<Node*> conjuncts(Node* n) { return std::set<Node*>(n->begin(), n->end()); }

// The world the fixtures below share. S is a set of items without parameters and H one set of
// items per robot, so both shapes of a set fluent are covered; n and b hold no sets and serve to
// show what the compiler leaves alone.
class SetFixture : public CompilerFixture {
protected:
    // Robots and items are different types on purpose: H is indexed by one and holds the other, so
    // a swapped argument order shows up in the signatures and in the nodes compared below.
    SetFixture() {
        item = user_type("item");
        robot = user_type("robot");
        i1 = instance("i1", item);
        i2 = instance("i2", item);
        i3 = instance("i3", item);
        r1 = instance("r1", robot);
        r2 = instance("r2", robot);
        items = mf.make_set_type(item);
        s = fluent("S", items);
        h = fluent("H", items, {param("r", robot)});
        n = fluent("n", integer_type());
        b = fluent("b", boolean);
        // The expression rewriter receives the objects keyed by name, as a problem's instance map
        // does. The robots are in it too, though no set here has them as elements.
        for (const auto& o : {i1, i2, i3, r1, r2}) instances[o->name()] = o;
    }
    // Members are passed on as given, duplicates included; one test below relies on {i1, i1}
    // reaching the compiler as written.
    Node* set(const std::vector<Node*>& members) { return ef.make_set_constant(members); }
    // Reference to the k-th item. Any k other than 1 and 2 gives i3, so callers keep to 1, 2 and
    // 3.
    Node* o(int k) { return oref(k == 1 ? i1 : k == 2 ? i2 : i3); }

    std::shared_ptr<UserTypeImpl> item, robot;
    std::shared_ptr<InstanceImpl> i1, i2, i3, r1, r2;
    std::shared_ptr<TypeBase> items;
    std::shared_ptr<FluentImpl> s, h, n, b;
    std::map<std::string, std::shared_ptr<InstanceImpl>> instances;
};

// Runs the expression rewriter without a problem around it. The replacements a whole compilation
// would make are declared by hand here, which lets a test name the exact node it expects.
class ExpressionSetCompilerTest : public SetFixture {
protected:
    // Where the element goes differs by kind: a fluent's replacement takes it last, as "_st" after
    // the robot in H(r, _st), while a constant's takes it first, as "st" before the robot in C(st,
    // r). Replacements declared the other way round would not match the nodes the rewriter builds.
    ExpressionSetCompilerTest() {
        s_rep = fluent("S", boolean, {param("_st", item)});
        h_rep = fluent("H", boolean, {param("r", robot), param("_st", item)});
        // N ranges over the integers 2 to 4 and B over the two booleans: domains whose elements
        // come from the type and not from the instances.
        n3 = fluent("N", mf.make_set_type(int_range(2, 4)));
        n3_rep = fluent("N", boolean, {param("_st", int_range(2, 4))});
        bs = fluent("B", mf.make_set_type(boolean));
        bs_rep = fluent("B", boolean, {param("_st", boolean)});
        c = constant("C", items, {param("r", robot)}, nullptr);
        c_rep = constant("C", boolean, {param("st", item), param("r", robot)}, nullptr);
        fluents = {{s, s_rep}, {h, h_rep}, {n3, n3_rep}, {bs, bs_rep}};
        constants = {{c, c_rep}};
        // The tables are filled before this line, since the rewriter gets its replacements at
        // construction.
        compiler = std::make_unique<ExpressionSetCompiler>(env, fluents, constants, instances);
    }
    // Gives the rewritten node of a boolean expression or an effect. For a set-valued expression
    // this field is null and the answer lies in the membership table, so such expressions are
    // queried through the compiler directly.
    Node* compile(Node* e) { return (*compiler)(e).expression; }
    // The condition "item k is in S" after rewriting, S(ik).
    Node* sr(int k) { return ref(s_rep, {o(k)}); }

    std::shared_ptr<FluentImpl> s_rep, h_rep, n3, n3_rep, bs, bs_rep;
    std::shared_ptr<ConstantImpl> c, c_rep;
    ExpressionSetCompiler::FluentReplacements fluents;
    ExpressionSetCompiler::ConstantReplacements constants;
    std::unique_ptr<ExpressionSetCompiler> compiler;
};

// Rewrites one expression per case and expects one exact node. Set operations are resolved per
// element: membership in a union is a disjunction, in an intersection a conjunction, and in a
// difference the left condition with the right one negated. For i3 in ({i3} minus S) union {i1}
// this gives (true and not S(i3)) or false, which simplifies to not S(i3).
TEST_F(ExpressionSetCompilerTest, MembershipReadsTheConditionOfTheElement) {
    struct Case {
        const char* name;
        std::function<Node*()> expression;
        std::function<Node*()> expected;
    };
    // The nodes are built inside lambdas so that construction happens within the trace of the case
    // that needs it, and a failure there is reported under its name.
    const std::vector<Case> cases = {
        {"set fluent", [&] { return ef.make_in(o(1), ref(s)); }, [&] { return sr(1); }},
        {"set fluent with arguments", [&] { return ef.make_in(o(2), ref(h, {oref(r1)})); },
         [&] { return ref(h_rep, {oref(r1), o(2)}); }},
        {"set constant: element first", [&] { return ef.make_in(o(3), cref(c, {oref(r2)})); },
         [&] { return cref(c_rep, {o(3), oref(r2)}); }},
        {"integer element in the domain", [&] { return ef.make_in(i(3), ref(n3)); },
         [&] { return ref(n3_rep, {i(3)}); }},
        {"rational constant where the domain holds the integer", [&] {
             // Elements are matched as nodes and not as numbers: the rational constant 3 is
             // another node than the integer 3 that N's domain holds, so the answer is false
             // although the values are equal.
             return ef.make_in(ef.make_rational_constant(rational(3)), ref(n3)); }, [&] { return f(); }},
        {"integer element beyond the bounds", [&] { return ef.make_in(i(5), ref(n3)); }, [&] { return f(); }},
        {"listed member of a literal", [&] { return ef.make_in(o(1), set({o(1), o(2)})); }, [&] { return t(); }},
        {"unlisted member of a literal", [&] { return ef.make_in(o(3), set({o(1)})); }, [&] { return f(); }},
        {"empty literal", [&] { return ef.make_in(o(1), set({})); }, [&] { return f(); }},
        {"union: only in the first operand keeps its node",
         [&] { return ef.make_in(o(1), ef.make_union(ref(s), set({o(2)}))); }, [&] { return sr(1); }},
        {"union: in the second operand is simplified",
         [&] { return ef.make_in(o(2), ef.make_union(ref(s), set({o(2)}))); }, [&] { return t(); }},
        {"union with the empty set first", [&] { return ef.make_in(o(1), ef.make_union(set({}), ref(s))); },
         [&] { return sr(1); }},
        {"intersection", [&] { return ef.make_in(o(1), ef.make_intersection(ref(s), ref(h, {oref(r1)}))); },
         [&] { return ef.make_and(sr(1), ref(h_rep, {oref(r1), o(1)})); }},
        {"intersection with an element missing on the right",
         [&] { return ef.make_in(o(2), ef.make_intersection(ref(s), set({o(1)}))); }, [&] { return f(); }},
        {"difference removes a listed element",
         [&] { return ef.make_in(o(1), ef.make_difference(ref(s), set({o(1)}))); }, [&] { return f(); }},
        {"difference keeps an unlisted element",
         [&] { return ef.make_in(o(2), ef.make_difference(ref(s), set({o(1)}))); }, [&] { return sr(2); }},
        {"nested operations",
         [&] { return ef.make_in(o(3), ef.make_union(ef.make_difference(set({o(3)}), ref(s)), set({o(1)}))); },
         [&] { return ef.make_not(sr(3)); }},
        {"equality of numbers stays", [&] { return ef.make_equals(ref(n), i(3)); },
         [&] { return ef.make_equals(ref(n), i(3)); }},
        {"subset of every set", [&] { return ef.make_subset(set({}), ref(s)); },
         [&] { return ef.make_and(std::vector<Node*>{}); }},
        {"set assigned to itself", [&] { return ef.make_assign(ref(s), ref(s)); },
         [&] { return ef.make_and(std::vector<Node*>{}); }},
        {"set extended by one element", [&] { return ef.make_assign(ref(s), ef.make_union(ref(s), set({o(1)}))); },
         [&] { return ef.make_and(std::vector<Node*>{ef.make_assign(sr(1), t())}); }},
        {"numeric assignment stays", [&] { return ef.make_increase(ref(n), i(1)); },
         [&] { return ef.make_increase(ref(n), i(1)); }},
        {"temporal expression keeps its interval", [&] { return at_start(ef.make_in(o(1), ref(s))); },
         [&] { return at_start(sr(1)); }},
    };
    // The printed forms are compared first because they make a failure readable. The second check
    // compares pointers, and holds because the expression factory hands out one node for equal
    // expressions; it also tells apart nodes that happen to print alike.
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(text(compile(cs.expression())), text(cs.expected()));
        EXPECT_EQ(compile(cs.expression()), cs.expected());
    }
}

// A set-valued expression compiles to a table from element to the condition under which that
// element is in the set. The table covers the element type's domain for a fluent, and just the
// listed members for a literal.
TEST_F(ExpressionSetCompilerTest, SetValuedExpressionsHaveOneEntryPerDomainElement) {
    // Held by reference and not copied, because the last check compares its address. That also
    // asks the memo to keep its entries in place while the expressions in between are compiled.
    const auto& fluent_table = (*compiler)(ref(s));
    EXPECT_EQ(fluent_table.expression, nullptr);
    EXPECT_EQ(fluent_table.membership, (std::unordered_map<Node*, Node*>{{o(1), sr(1)}, {o(2), sr(2)}, {o(3), sr(3)}}));
    const auto& booleans = (*compiler)(ref(bs)).membership;
    EXPECT_EQ(booleans, (std::unordered_map<Node*, Node*>{{t(), ref(bs_rep, {t()})}, {f(), ref(bs_rep, {f()})}}));
    const auto& range = (*compiler)(ref(n3)).membership;
    // Both bounds belong to the range: 2 to 4 gives three entries, for 2, 3 and 4.
    EXPECT_EQ(range.size(), 3u);
    for (int k : {2, 3, 4}) EXPECT_EQ(range.at(i(k)), ref(n3_rep, {i(k)}));
    // A literal lists its members once, each with the condition true.
    EXPECT_EQ((*compiler)(set({o(1), o(1)})).membership, (std::unordered_map<Node*, Node*>{{o(1), t()}}));
    // The memo returns the very value object the second time.
    EXPECT_EQ(&(*compiler)(ref(s)), &fluent_table);
}

// Comparisons and assignments join the tables of their two sides, and an element absent from a
// side counts as false there. S equal to {i1} becomes S(i1) iff true, S(i2) iff false and S(i3)
// iff false, which simplify to S(i1), not S(i2) and not S(i3).
TEST_F(ExpressionSetCompilerTest, SubsetEqualityAndAssignmentCloseTheTable) {
    // S subset of {} is the conjunction of the negated conditions of S.
    EXPECT_EQ(conjuncts(compile(ef.make_subset(ref(s), set({})))),
              (std::set<Node*>{ef.make_not(sr(1)), ef.make_not(sr(2)), ef.make_not(sr(3))}));
    // S = {i1}: simplified iffs over S's elements.
    EXPECT_EQ(conjuncts(compile(ef.make_equals(ref(s), set({o(1)})))),
              (std::set<Node*>{sr(1), ef.make_not(sr(2)), ef.make_not(sr(3))}));
    // {} = S: elements only on the right contribute their negated condition.
    EXPECT_EQ(conjuncts(compile(ef.make_equals(set({}), ref(s)))),
              (std::set<Node*>{ef.make_not(sr(1)), ef.make_not(sr(2)), ef.make_not(sr(3))}));
    // {i1} = {i2}: true iff false for i1, then the unsimplified negation for i2.
    EXPECT_EQ(compile(ef.make_equals(set({o(1)}), set({o(2)}))), ef.make_and(std::vector<Node*>{f(), ef.make_not(t())}));
    // S := {i1, i2} writes every element, in the order of S's table.
    Node* assignment = compile(ef.make_assign(ref(s), set({o(1), o(2)})));
    // A conjunction with its children in another order is another node, so the expected one is
    // built by walking the same table the compiler walks. Here i1 and i2 are set to true and i3,
    // absent from the literal, to false; leaving i3 out would let an old member survive the
    // assignment.
    std::vector<Node*> expected;
    for (const auto& [element, cond] : (*compiler)(ref(s)).membership)
        expected.push_back(ef.make_assign(cond, element == o(3) ? f() : t()));
    EXPECT_EQ(assignment, ef.make_and(expected));
}

// An element must be a node found in a table, so a parameter, a quantified variable or a fluent's
// value cannot be looked up. The message carries the innermost expression that failed and not the
// one passed in.
TEST_F(ExpressionSetCompilerTest, UntranslatableExpressionsAreRefused) {
    auto x = param("x", item);
    auto a = action("a", {x}, {});
    (void)a;
    Node* by_parameter = ef.make_in(pref(x), ref(s));
    EXPECT_EQ(error_text([&] { compile(by_parameter); }),
              "InternalError: Set compiler is not able to handle this expression: " + text(by_parameter));
    // The fluent b stands as a member of the literal, so the message names the literal alone and
    // not the equality around it.
    Node* by_fluent = set({o(1), ref(b)});
    EXPECT_EQ(error_text([&] { compile(ef.make_equals(ref(s), by_fluent)); }),
              "InternalError: Set compiler is not able to handle this expression: " + text(by_fluent));
    // Increase has no meaning per element, unlike assignment, and is refused even though both
    // operands could be compiled by themselves.
    Node* growth = ef.make_increase(ref(s), set({o(1)}));
    EXPECT_EQ(error_text([&] { compile(growth); }),
              "InternalError: Set compiler is not able to handle this expression: " + text(growth));
    // The quantifier itself is accepted, as the next test shows; what fails is the membership of
    // its variable, and the message names that membership and not the forall.
    auto y = param("y", item);
    Node* on_variable = ef.make_in(pref(y), ref(s));
    EXPECT_EQ(error_text([&] { compile(ef.make_forall({y}, {on_variable})); }),
              "InternalError: Set compiler is not able to handle this expression: " + text(on_variable));
}

// The body is rewritten in place under the same variable object y. The conjunct that mentions y is
// free of sets and has to come through as the same node, or it would refer to a variable the
// quantifier no longer binds.
TEST_F(ExpressionSetCompilerTest, QuantifiersKeepTheirVariablesAroundTheRewrittenBody) {
    auto y = param("y", item);
    Node* kept = ef.make_equals(pref(y), o(2));
    EXPECT_EQ(compile(ef.make_forall({y}, {ef.make_in(o(1), ref(s)), kept})), ef.make_forall({y}, {sr(1), kept}));
}

// Compiles whole problems. Both the input and the compiler outlive the call, so a test can map
// actions back or compare the result with what went in.
class SetCompilerTest : public SetFixture {
protected:
    // The input is stored and the compiler built before the result is asked for, so both members
    // are already current when get_result_problem throws. The refusal test depends on this when it
    // reads the input problem after an error.
    std::shared_ptr<ProblemInstanceImpl> compile(const ProblemParts& parts) {
        input = problem(parts);
        compiler = std::make_shared<SetCompiler>(input);
        return compiler->get_result_problem();
    }
    // A problem over the shared world with the given actions and constants. Statements and metrics
    // of the problem itself are left empty; tests that need them set them on the returned value.
    ProblemParts parts(const std::vector<std::shared_ptr<ActionImpl>>& actions = {},
                       const std::vector<std::shared_ptr<ConstantImpl>>& constants = {}) {
        return {actions, {s, h, n, b}, constants, {i1, i2, i3, r1, r2}, {item, robot}};
    }
    // Types and names in order, such as "robot r, item _st", so one string comparison checks the
    // position of the added parameter as well as its type.
    static std::string signature(const std::vector<std::shared_ptr<ParameterImpl>>& ps) {
        std::string out;
        for (const auto& p : ps) out += (out.empty() ? "" : ", ") + p->type()->reference_name() + " " + p->name();
        return out;
    }
    // Builds a constant's value table from argument tuples. With no default given the table is
    // made without one, so an argument tuple that is not listed has no value of its own to fall
    // back on.
    std::shared_ptr<model::FunctionValueImpl> values(const std::vector<std::pair<std::vector<Node*>, Node*>>& entries,
                                                     Node* default_value = nullptr) {
        auto table = default_value ? std::make_shared<model::FunctionValueImpl>(default_value)
                                   : std::make_shared<model::FunctionValueImpl>();
        for (const auto& [args, v] : entries) table->add_assignment(args, v);
        return table;
    }

    std::shared_ptr<ProblemInstanceImpl> input;
    std::shared_ptr<SetCompiler> compiler;
};

// Set fluents and constants are replaced under their old names, while what holds no set is passed
// on as the very same object. That identity is checked by pointer for n, b and K.
TEST_F(SetCompilerTest, SetFluentsAndConstantsGetBooleanReplacements) {
    auto c = constant("C", items, {param("r", robot)}, values({{{oref(r1)}, set({o(1), o(2)})}}));
    auto e = constant("E", items, {}, values({}, set({})));
    auto k = constant("K", int_range(0, 3), {}, values({}, i(2)));
    auto result = compile(parts({}, {c, e, k}));

    auto s2 = result->fluents.at("S");
    EXPECT_TRUE(s2->type()->is_boolean());
    EXPECT_EQ(signature(s2->parameters()), "item _st");
    EXPECT_EQ(signature(result->fluents.at("H")->parameters()), "robot r, item _st");
    EXPECT_EQ(result->fluents.at("n"), n);
    EXPECT_EQ(result->fluents.at("b"), b);
    EXPECT_EQ(result->constants.at("K"), k);
    EXPECT_EQ(result->instance_map, input->instance_map);
    EXPECT_EQ(result->user_types, input->user_types);

    auto c2 = result->constants.at("C");
    EXPECT_EQ(signature(c2->parameters()), "item st, robot r");
    // C maps r1 to {i1, i2}, giving true rows for (i1, r1) and (i2, r1). The third entry goes with
    // the false default: E, whose value has no member at all, still has one entry.
    const auto& table = c2->value()->assignments();
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(c2->value()->default_value(), f());
    EXPECT_EQ(table.at({o(1), oref(r1)}), t());
    EXPECT_EQ(table.at({o(2), oref(r1)}), t());
    // i3 is not listed for r1, so this lookup has no true row to find and answers false.
    EXPECT_EQ(c2->value()->assignment({o(3), oref(r1)}), f());

    auto e2 = result->constants.at("E");
    EXPECT_EQ(signature(e2->parameters()), "item st");
    EXPECT_EQ(e2->value()->assignments().size(), 1u);
    EXPECT_EQ(e2->value()->default_value(), f());
}

// A specific tuple answers from its own set, not from the default's members.
TEST_F(SetCompilerTest, SpecificValuesOfASetConstantOverrideItsDefault) {
    auto d = constant("D", items, {param("r", robot)}, values({{{oref(r1)}, set({o(2)})}}, set({o(1), o(3)})));
    auto result = compile(parts({}, {d}));
    auto value = result->constants.at("D")->value();
    struct Case {
        int element;
        std::shared_ptr<InstanceImpl> robot;
        bool member;
    };
    // r1 has its own value {i2}, so i1 and i3 are out although the default lists them; r2 has none
    // and takes the default {i1, i3}. Merging the default's members into r1's would turn the first
    // and third rows true.
    for (const Case& cs : std::vector<Case>{{1, r1, false}, {2, r1, true}, {3, r1, false},
                                            {1, r2, true}, {2, r2, false}, {3, r2, true}}) {
        SCOPED_TRACE(cs.element);
        SCOPED_TRACE(cs.robot->name());
        EXPECT_EQ(value->assignment({o(cs.element), oref(cs.robot)}), cs.member ? t() : f());
    }
}

// An assignment to a set turns into separate effects, and an element whose value would not change
// gets none. The three actions cover a full overwrite, a single added element and an assignment
// that changes nothing.
TEST_F(SetCompilerTest, SetAssignmentsBecomeOneEffectPerElement) {
    auto a = action("a", {}, {at_start(ef.make_in(o(1), ref(s))), at_end(ef.make_assign(ref(s), set({o(1), o(2)})))});
    auto one = action("one", {}, {at_end(ef.make_assign(ref(s), ef.make_union(ref(s), set({o(3)}))))});
    auto same = action("same", {}, {at_start(ef.make_assign(ref(s), ref(s)))});
    auto result = compile(parts({a, one, same}));
    auto s2 = result->fluents.at("S");

    // Collected into a set because the order of the generated effects is not fixed by the
    // statements. The literal {i1, i2} yields three effects, with i3 explicitly set to false.
    auto compiled = result->actions.at("a");
    std::set<Node*> expressions(compiled->expressions.begin(), compiled->expressions.end());
    EXPECT_EQ(expressions, (std::set<Node*>{at_start(ref(s2, {o(1)})), at_end(ef.make_assign(ref(s2, {o(1)}), t())),
                                            at_end(ef.make_assign(ref(s2, {o(2)}), t())),
                                            at_end(ef.make_assign(ref(s2, {o(3)}), f()))}));
    // S := S union {i3} leaves i1 and i2 as they are, so their effects are dropped and one
    // remains. Comparing as a vector also proves that no duplicate is left.
    EXPECT_EQ(std::vector<Node*>(result->actions.at("one")->expressions.begin(),
                                 result->actions.at("one")->expressions.end()),
              std::vector<Node*>{at_end(ef.make_assign(ref(s2, {o(3)}), t()))});
    // With every element unchanged, the conjunction of effects is empty and reads as true. The
    // statement stays in the action as "true" at the start and is not removed.
    EXPECT_EQ(std::vector<Node*>(result->actions.at("same")->expressions.begin(),
                                 result->actions.at("same")->expressions.end()),
              std::vector<Node*>{at_start(t())});
    // The second entry of the tuple is the action; the compiled one leads back to the very object
    // given in the input.
    EXPECT_EQ(std::get<1>(compiler->map_back(nullptr, compiled, {})), a);
}

// Two writes of a set that may meet, of one action (at one time, or at a
// duration it may take) or of the problem, each write the whole set, an
// element they keep with its own value: they meet on every element, as
// they meet on the set. A set written once, or at times that never meet,
// keeps the writes of the elements it changes.
TEST_F(SetCompilerTest, ASetWrittenTwiceIsWrittenWholeByEachWrite) {
    Node* add_1 = ef.make_assign(ref(s), ef.make_union(ref(s), set({o(1)})));
    Node* add_2 = ef.make_assign(ref(s), ef.make_union(ref(s), set({o(2)})));
    // Both writes of S fall on the end, so they may meet. Reduced to their changes they would
    // touch i1 and i2 separately and no longer conflict. The write of n is there to show that
    // numeric effects are unaffected.
    auto twice = action("twice", {}, {at_end(add_1), at_end(add_2), at_end(ef.make_assign(ref(n), i(1)))});
    auto once = action("once", {}, {at_start(ef.make_in(o(2), ref(s))), at_end(add_1)});
    // At its start and end, which its duration keeps apart.
    auto apart = action("apart", {}, {ef.make_assign(ef.make_duration_anchor(), i(3)), at_start(add_2), at_end(add_1)});
    auto p = param("r", robot);
    Node* h_of_r = ref(h, {pref(p)});
    // The fluent is the same but the arguments differ as nodes, H(r1) and H(r). They have to be
    // treated as possibly equal, because the parameter r can take the value r1.
    auto each_robot = action("each", {p}, {at_end(ef.make_assign(ref(h, {oref(r1)}), set({o(1)}))),
                                           at_end(ef.make_assign(h_of_r, ef.make_union(h_of_r, set({o(2)}))))});
    ProblemParts input_parts = parts({twice, once, apart, each_robot});
    // The same pair of writes as statements of the problem, both at time 2, checks that the rule
    // is applied outside actions too.
    Node* at_two = ef.make_temporal_expression(ef.make_point_interval(i(2)), add_1);
    Node* also_at_two = ef.make_temporal_expression(ef.make_point_interval(i(2)), add_2);
    input_parts.expressions = {at_two, also_at_two};
    auto result = compile(input_parts);
    auto s2 = result->fluents.at("S");
    auto h2 = result->fluents.at("H");
    auto expressions_of = [&](const std::shared_ptr<ActionImpl>& a) {
        return std::set<Node*>(a->expressions.begin(), a->expressions.end());
    };
    auto element = [&](int k) { return ref(s2, {o(k)}); };
    // S := S union {i<added>}, written whole, at `time`.
    auto whole = [&](Node* time, int added, std::set<Node*>& out) {
        // The added element is set to true and each other one to its own current value, such as
        // S(i2) := S(i2). That self-assignment changes nothing, but it makes the write touch the
        // element.
        for (int k = 1; k <= 3; ++k)
            out.insert(ef.make_temporal_expression(ef.make_point_interval(time),
                                                   ef.make_assign(element(k), k == added ? t() : element(k))));
    };
    // Two whole writes give six effects, of which S(i3) := S(i3) occurs in both, so the expected
    // set holds five effects on S and the one on n.
    std::set<Node*> expected{at_end(ef.make_assign(ref(n), i(1)))};
    whole(ef.make_end_anchor(), 1, expected);
    whole(ef.make_end_anchor(), 2, expected);
    EXPECT_EQ(expressions_of(result->actions.at("twice")), expected);
    // The count is per action: twice writes S two times, but this does not make once write its set
    // whole. Its read of S(i2) at the start is not a write either.
    EXPECT_EQ(expressions_of(result->actions.at("once")),
              (std::set<Node*>{at_start(element(2)), at_end(ef.make_assign(element(1), t()))}));
    EXPECT_EQ(expressions_of(result->actions.at("apart")),
              (std::set<Node*>{ef.make_assign(ef.make_duration_anchor(), i(3)), at_start(ef.make_assign(element(2), t())),
                               at_end(ef.make_assign(element(1), t()))}));
    // h(r1) and h(r) meet when r is r1: both are written whole.
    const auto& each = result->actions.at("each");
    // The compiled action has parameter objects of its own, so the expected nodes have to be built
    // from its parameter and not from p.
    Node* r = ef.make_parameter_reference(each->parameters().at(0));
    std::set<Node*> each_expected;
    // H(r1) := {i1} already writes every element, true for i1 and false for the others. H(r) :=
    // H(r) union {i2} is the one that grows: i1 and i3 are written with their own values.
    for (int k = 1; k <= 3; ++k) {
        each_expected.insert(at_end(ef.make_assign(ref(h2, {oref(r1), o(k)}), k == 1 ? t() : f())));
        Node* kept = ref(h2, {r, o(k)});
        each_expected.insert(at_end(ef.make_assign(kept, k == 2 ? t() : kept)));
    }
    EXPECT_EQ(expressions_of(each), each_expected);
    std::set<Node*> problem_expected;
    whole(i(2), 1, problem_expected);
    whole(i(2), 2, problem_expected);
    EXPECT_EQ(std::set<Node*>(result->expressions.begin(), result->expressions.end()), problem_expected);
}

// With no set anywhere, the action comes out as the same object and not as an equal copy, and
// mapping it forward leads to itself.
TEST_F(SetCompilerTest, ProblemWithoutSetsKeepsItsActions) {
    auto a = action("a", {}, {at_start(ref(b)), at_end(ef.make_assign(ref(n), i(2)))});
    auto result = compile({{a}, {n, b}, {}, {i1}, {item}});
    EXPECT_EQ(result->actions.at("a"), a);
    EXPECT_EQ(std::get<1>(compiler->map_forward(nullptr, a, {})[0]), a);
}

// An action with parameters gets new parameter objects, and its expressions
// refer to them.
TEST_F(SetCompilerTest, ParametersOfAnActionAreMovedOntoTheNewObjects) {
    // The reference to r inside H(r) has to be rebound to the new parameter; one left on the old
    // object would name a parameter that the compiled action does not have.
    auto r = param("r", robot);
    auto a = action("a", {r}, {at_start(ef.make_in(o(1), ref(h, {pref(r)})))});
    auto result = compile(parts({a}));
    auto compiled = result->actions.at("a");
    ASSERT_EQ(compiled->parameters().size(), 1u);
    auto r2p = compiled->parameters()[0];
    EXPECT_NE(r2p, r);
    EXPECT_EQ(r2p->name(), "r");
    EXPECT_EQ(std::vector<Node*>(compiled->expressions.begin(), compiled->expressions.end()),
              std::vector<Node*>{at_start(ref(result->fluents.at("H"), {pref(r2p), o(1)}))});
}

// Costs are keyed by action object, so a metric over the input's actions would find nothing for
// the compiled ones and has to be rebuilt. The makespan refers to no action or expression and is
// shared; the metric on a final value is made anew even though n itself is unchanged.
TEST_F(SetCompilerTest, MetricsAreRebuiltOverTheNewActions) {
    auto a = action("a", {}, {at_start(ref(b))});
    auto makespan = std::make_shared<model::MinimizeMakespan>();
    auto cost = std::make_shared<model::MinimizeActionCost>();
    cost->add_cost(a, i(3));
    auto final_value = std::make_shared<model::MinimizeExpressionOnFinalValue>(ref(n));
    auto p = parts({a});
    p.metrics = {makespan, cost, final_value};
    auto result = compile(p);
    ASSERT_EQ(result->metrics.size(), 3u);
    EXPECT_EQ(result->metrics[0], makespan);
    auto new_cost = std::static_pointer_cast<model::MinimizeActionCost>(result->metrics[1]);
    ASSERT_EQ(new_cost->kind, model::MINIMIZE_ACTION_COST);
    EXPECT_NE(new_cost, cost);
    // The cost is looked up by the compiled action and keeps its value, 3.
    EXPECT_EQ(new_cost->costs.at(result->actions.at("a")), i(3));
    EXPECT_NE(result->metrics[2], final_value);
}

// An expression the set compiler cannot take names the statement, the action
// and what would make it take it: an action parameter as an element asks for
// the actions to be ground first, a quantified variable for the quantifiers
// to be expanded; a fluent as an element has nothing to apply.
TEST_F(SetCompilerTest, RefusedExpressionsNameTheirStatementAndWhatToDo) {
    auto x = param("x", item);
    auto y = param("y", item);
    Node* by_parameter = ef.make_in(pref(x), ref(s));
    // The membership is wrapped in a negation so that the expression refused and the statement
    // containing it print differently, and the message can be seen to give both.
    Node* taking = at_start(ef.make_not(by_parameter));
    Node* on_variable = ef.make_in(pref(y), ref(s));
    Node* quantified = at_end(ef.make_forall({y}, {on_variable}));
    auto element = fluent("e", item);
    Node* by_fluent = ef.make_in(ref(element), ref(s));
    const std::string refused = "InternalError: Set compiler is not able to handle this expression: ";
    struct Case {
        const char* name;
        std::function<ProblemParts()> parts;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a parameter of the action", [&] { return parts({action("take", {x}, {taking})}); },
         refused + text(by_parameter) + " (in the statement " + text(taking) +
             " of the action take; ground the actions first (the action-grounder transformer))"},
        {"a quantified variable in an action", [&] { return parts({action("check", {}, {quantified})}); },
         refused + text(on_variable) + " (in the statement " + text(quantified) +
             " of the action check; expand the quantifiers first (the forall-compiler transformer))"},
        {"a quantified variable in the problem",
         [&] {
             // A statement of the problem belongs to no action, so the message goes from the
             // statement straight to the advice.
             auto p = parts();
             p.expressions = {quantified};
             return p;
         },
         refused + text(on_variable) + " (in the statement " + text(quantified) +
             "; expand the quantifiers first (the forall-compiler transformer))"},
        {"a fluent",
         [&] {
             // The fluent e is not among those that parts() declares, so this case adds it to the
             // problem by itself.
             auto p = parts({action("check", {}, {at_start(by_fluent)})});
             p.fluents.push_back(element);
             return p;
         },
         refused + text(by_fluent) + " (in the statement " + text(at_start(by_fluent)) +
             " of the action check; e is read from the state: a set's elements are objects or constants, whatever "
             "transformer runs first)"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(error_text([&] { compile(cs.parts()); }), cs.error);
    }
}

TEST_F(SetCompilerTest, RefusedProblemsNameTheirFault) {
    auto a = action("a", {}, {at_start(ref(b))});
    auto z = action("z", {}, {at_start(ref(b))});
    auto infinite = fluent("U", mf.make_set_type(integer_type()));
    // Each metric prices one action: cost_a knows a and cost_b knows z. Given together they are
    // refused for being two, and cost_a alone is refused because z has no cost.
    auto cost_a = std::make_shared<model::MinimizeActionCost>();
    cost_a->add_cost(a, i(1));
    auto cost_b = std::make_shared<model::MinimizeActionCost>();
    cost_b->add_cost(z, i(1));
    auto simulated = std::make_shared<model::SimulatedEffectImpl>();
    simulated->fluents = {ref(b)};
    auto with_simulation = action("sim", {}, {at_start(ref(n))}, {simulated});

    struct Case {
        const char* name;
        std::function<ProblemParts()> parts;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"infinite set fluent", [&] { return ProblemParts{{}, {infinite}}; },
         "InternalError: Infinite sets are not supported: "},
        {"two action-cost metrics",
         [&] {
             auto p = parts({a, z});
             p.metrics = {cost_a, cost_b};
             return p;
         },
         "InternalError: Multiple MINIMIZE_ACTION_COST metrics"},
        {"action without a cost",
         [&] {
             auto p = parts({a, z});
             p.metrics = {cost_a};
             return p;
         },
         "InternalError: The following action does not have a cost: z"},
        {"simulated effects", [&] { return parts({with_simulation}); },
         "InternalError: Set compiler cannot be applied to problem with simulated effects"},
    };
    // The name of an infinite type is known only once the type exists, so the expected message is
    // completed here and not in the table.
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        std::string expected = cs.error;
        if (std::string(cs.name) == "infinite set fluent") expected += infinite->type()->reference_name();
        EXPECT_EQ(error_text([&] { compile(cs.parts()); }), expected);
        // Holds after the error because the compiler was built from this input before the failure:
        // the refusals come from get_result_problem and not from the constructor.
        EXPECT_EQ(compiler->get_input_problem(), input);
    }
    // A set constant over an infinite type is accepted; one without a
    // top-level value is not.
    auto unbounded = constant("V", mf.make_set_type(integer_type()), {}, values({}, set({i(7)})));
    EXPECT_NO_THROW(compile(parts({}, {unbounded})));
    auto valueless = constant("W", items, {}, nullptr);
    EXPECT_THROW(compile(parts({}, {valueless})), std::out_of_range);
}

// Prepares one compiled problem for the mapping tests. The fluent g has a robot parameter but no
// set, so it looks much like a compiled set fluent and must still be told apart from one. Members
// ending in 2 are the counterparts in the result.
class SetCompilerMappingTest : public SetCompilerTest {
protected:
    SetCompilerMappingTest() {
        g = fluent("g", integer_type(), {param("r", robot)});
        a = action("a", {}, {at_start(ef.make_in(o(1), ref(h, {oref(r1)})))});
        result = compile({{a}, {s, h, n, b, g}, {}, {i1, i2, i3, r1, r2}, {item, robot}});
        a2 = result->actions.at("a");
        h2 = result->fluents.at("H");
        s2 = result->fluents.at("S");
    }
    // Sends a post-condition through the way back: it is attached to a one-step plan of the
    // compiled action, the plan is mapped, and the condition of the resulting step is returned.
    // The step is given the instance r1 so that its removal is checked on every call.
    Node* post_back(Node* post) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a2, std::vector<Node*>{}, post, r1));
        auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler->map_back(plan));
        const auto& step = back->steps().begin()->second.at(0);
        EXPECT_EQ(step->action(), a);
        EXPECT_EQ(step->instance(), nullptr);
        return step->post_condition();
    }
    Node* eq(Node* x, Node* y) { return ef.make_equals(x, y); }

    std::shared_ptr<FluentImpl> g, h2, s2;
    std::shared_ptr<ActionImpl> a, a2;
    std::shared_ptr<ProblemInstanceImpl> result;
};

// A post-condition on the compiled fluents lists elements one by one; mapping back gathers those
// that share fluent and arguments into one equality with a set literal. Conjuncts about other
// fluents are kept as they are.
TEST_F(SetCompilerMappingTest, PostConditionsAreRegroupedIntoSetEqualities) {
    Node* ra = oref(r1);
    struct Case {
        const char* name;
        std::function<Node*()> post;
        std::function<Node*()> expected;
    };
    const std::vector<Case> cases = {
        {"elements found true form one set literal",
         [&] {
             // H(r1, i1) and H(r1, i3) are true and H(r1, i2) is false, so the three merge into
             // H(r1) == {i1, i3}. The equality on g(r1) stays, since g replaces no set fluent.
             return ef.make_and(std::vector<Node*>{eq(ref(g, {ra}), i(5)), eq(ref(h2, {ra, o(1)}), t()),
                                                   eq(ref(h2, {ra, o(2)}), f()), eq(ref(h2, {ra, o(3)}), t())});
         },
         [&] {
             return ef.make_and(std::vector<Node*>{eq(ref(g, {ra}), i(5)), eq(ref(h, {ra}), set({o(1), o(3)}))});
         }},
        {"all elements false give the empty set",
         [&] { return ef.make_and(std::vector<Node*>{eq(ref(h2, {ra, o(1)}), f()), eq(ref(h2, {ra, o(2)}), f())}); },
         [&] { return ef.make_and(std::vector<Node*>{eq(ref(h, {ra}), set({}))}); }},
        {"set fluent without parameters",
         [&] { return ef.make_and(std::vector<Node*>{eq(ref(s2, {o(2)}), t())}); },
         [&] { return ef.make_and(std::vector<Node*>{eq(ref(s), set({o(2)}))}); }},
        {"argument-free reference stays", [&] { return ef.make_and(std::vector<Node*>{eq(ref(b), t())}); },
         [&] { return ef.make_and(std::vector<Node*>{eq(ref(b), t())}); }},
        {"a single equality is read as a conjunction of one", [&] { return eq(ref(h2, {ra, o(1)}), t()); },
         [&] { return ef.make_and(std::vector<Node*>{eq(ref(h, {ra}), set({o(1)}))}); }},
        {"a conjunct that is no equality stays",
         [&] { return ef.make_and(std::vector<Node*>{ref(b), eq(ref(h2, {ra, o(2)}), t())}); },
         [&] { return ef.make_and(std::vector<Node*>{ref(b), eq(ref(h, {ra}), set({o(2)}))}); }},
        {"empty conjunction", [&] { return ef.make_and(std::vector<Node*>{}); },
         [&] { return ef.make_and(std::vector<Node*>{}); }},
        {"null", [&] { return static_cast<Node*>(nullptr); }, [&] { return static_cast<Node*>(nullptr); }},
    };
    // In several cases not every item is mentioned, and an unmentioned one is simply absent from
    // the literal: i1 and i2 false give the empty set, with nothing said of i3.
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(text(post_back(cs.post())), text(cs.expected()));
    }
}

// Goes both ways through single actions and then through the two plan kinds. Action arguments pass
// unchanged in either direction, while the instance comes out null.
TEST_F(SetCompilerMappingTest, ActionsAndPlansMapBothWays) {
    auto [instance, back, params] = compiler->map_back(r1, a2, {o(1)});
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(back, a);
    EXPECT_EQ(params, std::vector<Node*>{o(1)});
    auto forward = compiler->map_forward(r1, a, {o(2)});
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_EQ(std::get<0>(forward[0]), nullptr);
    EXPECT_EQ(std::get<1>(forward[0]), a2);
    EXPECT_EQ(std::get<2>(forward[0]), std::vector<Node*>{o(2)});
    EXPECT_EQ(std::get<3>(forward[0]), nullptr);

    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // The step carries a post-condition and an instance so that their loss can be seen. Mapping
    // forward keeps the time 1 and the duration 5/2 but drops the post-condition, whereas mapping
    // back translates it.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(1), a, std::vector<Node*>{}, rational(5, 2),
                                                       eq(ref(b), t()), r1));
    auto mapped = compiler->map_forward(plan);
    const auto& step = mapped->steps().at(rational(1)).at(0);
    EXPECT_EQ(step->action(), a2);
    EXPECT_EQ(step->duration(), rational(5, 2));
    EXPECT_EQ(step->post_condition(), nullptr);
    EXPECT_EQ(step->instance(), nullptr);

    auto pot = std::make_shared<POTPlan>(env);
    // The first step has no duration and the second lasts 2. Both use the same action, so this
    // difference is what identifies their images afterwards.
    auto first = pot->add_step(rational(0), a2, {}, nullptr, nullptr);
    auto second = pot->add_step(rational(1), a2, {}, rational(2), nullptr, nullptr);
    pot->add_precedence(first, second);
    auto back_pot = std::dynamic_pointer_cast<POTPlan>(compiler->map_back(pot));
    ASSERT_TRUE(back_pot);
    std::shared_ptr<POTStep> image_first, image_second;
    // Tells the images apart by their duration, so the test does not depend on the order in which
    // the mapped plan lists its steps.
    for (const auto& st : back_pot->steps()) (st->has_duration ? image_second : image_first) = st;
    ASSERT_TRUE(image_first && image_second);
    EXPECT_EQ(image_first->action, a);
    // The edge has to keep its direction: first precedes second, and first itself has no
    // predecessor.
    EXPECT_EQ(back_pot->predecessors_of(image_second).count(image_first), 1u);
    EXPECT_TRUE(back_pot->predecessors_of(image_first).empty());
}

// Each direction accepts one side's actions: mapping back expects compiled ones and mapping
// forward those of the input. An action handed to the wrong direction is therefore as unknown as
// one that was in neither problem.
TEST_F(SetCompilerMappingTest, UnknownActionsAndPlanKindsAreRefused) {
    const std::string unknown = "InternalError: Found an action that is unknown to the set compiler!";
    EXPECT_EQ(error_text([&] { compiler->map_back(nullptr, a, {}); }), unknown);
    auto stranger = action("stranger", {}, {at_start(ref(n))});
    EXPECT_EQ(error_text([&] { compiler->map_forward(nullptr, stranger, {}); }), unknown);
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a, std::vector<Node*>{}, nullptr, nullptr));
    EXPECT_EQ(error_text([&] { compiler->map_back(plan); }), unknown);
    auto forward_plan = std::make_shared<TimeTriggeredPlan>(env);
    forward_plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), a2, std::vector<Node*>{}, nullptr, nullptr));
    EXPECT_EQ(error_text([&] { compiler->map_forward(forward_plan); }), unknown);
    // A null plan matches none of the plan kinds and gets the message for an unknown kind, not a
    // crash.
    EXPECT_EQ(error_text([&] { compiler->map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the set compiler");
}

}  // namespace
}  // namespace ruvel::testing

namespace ruvel::testing {
namespace {

// The whole path from text to printed result. The condition that heavy is a subset of held shrinks
// to held(i2): heavy is the constant {i2}, so i1 and i3 impose nothing.
TEST(SetCompilerAnml, ParsedProblemLosesItsSets) {
    Environment env;
    auto input = parse_anml(env, R"(type Item;
instance Item i1, i2, i3;
fluent set(Item) held;
constant set(Item) heavy := {i2};
action take() {
    duration := 2;
    [start] i1 in held;
    [end] held := held union {i2};
};
[start] held := {i1};
[end] heavy subset held;
)");
    SetCompiler compiler(input);
    auto result = compiler.get_result_problem();
    std::ostringstream out;
    out << result;
    // The exact text also fixes the order of the generated statements, here i3, i2, i1 for the
    // assignment at the start. The set {i1} writes all three items, while the union in take writes
    // i2 alone.
    EXPECT_EQ(out.str(),
              "constant boolean heavy(Item st);\n\nfluent boolean held(Item _st);\n\ntype Item;\n\n"
              "action take() {\n(duration := 2);\n[start] held(i1);\n[end] (held(i2) := true);\n};\n\n"
              "instance Item i1;\ninstance Item i2;\ninstance Item i3;\n\n"
              "heavy(i2) := true;\nheavy(*) := false;\n\n"
              "[start] (held(i3) := false);\n[start] (held(i2) := false);\n[start] (held(i1) := true);\n"
              "[end] held(i2);\n");

    // A plan of the compiled problem maps back onto the parsed action.
    auto& ef = env.expression_factory;
    auto held = result->fluents.at("held");
    // Takes the objects from the input, which is enough for both sides: the compiled problem keeps
    // the same instances, so one reference serves the compiled held(i1) and the literal on the way
    // back.
    auto item = [&](const char* name) { return ef.make_instance_reference(input->instance_map.at(name)); };
    // i1 and i2 true and i3 false have to come back as held == {i1, i2}, over the input's fluent
    // without arguments.
    Node* post = ef.make_and(std::vector<Node*>{
        ef.make_equals(ef.make_fluent_reference(held, {item("i1")}), ef.make_boolean_constant(true)),
        ef.make_equals(ef.make_fluent_reference(held, {item("i2")}), ef.make_boolean_constant(true)),
        ef.make_equals(ef.make_fluent_reference(held, {item("i3")}), ef.make_boolean_constant(false))});
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), result->actions.at("take"), std::vector<Node*>{},
                                                       rational(2), post, nullptr));
    auto back = std::static_pointer_cast<TimeTriggeredPlan>(compiler.map_back(plan));
    const auto& step = back->steps().at(rational(0)).at(0);
    EXPECT_EQ(step->action(), input->actions.at("take"));
    EXPECT_EQ(text(step->post_condition()), text(ef.make_and(std::vector<Node*>{ef.make_equals(
                                                  ef.make_fluent_reference(input->fluents.at("held"), {}),
                                                  ef.make_set_constant({item("i1"), item("i2")}))})));
}

// Sets owned by, or written in, the members of a user type are compiled
// once the flattener has lifted them; the set compiler alone refuses them.
TEST(SetCompilerAnml, UserTypesThatOwnFluentsOrActionsAreFlattenedFirst) {
    // In the first text the type R owns the set itself; in the second the set is global and just
    // the action inside R uses it. Either is enough for the refusal.
    const char* const texts[] = {
        R"(type L;
instance L l1, l2;
type R with { fluent set(L) bag; action put() { duration := 1; [end] bag := bag union {l2}; }; };
instance R r1;
r1.bag := {};
goal [end] l2 in r1.bag;
)",
        R"(type L;
instance L l1, l2;
fluent set(L) held := {};
type R with { action put() { duration := 1; [end] held := held union {l2}; }; };
instance R r1;
goal [end] l2 in held;
)",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Environment env;
        auto input = parse_anml(env, text);
        EXPECT_EQ(error_text([&] { SetCompiler(input).get_result_problem(); }),
                  "InternalError: Set compiler cannot be applied to a problem whose user types own sets or actions "
                  "that read them: flatten it first (the flattener transformer)");
        // The flattener starts from the very problem that was just refused, so the failed attempt
        // must leave its input unchanged.
        auto flat = model::Flattener(input).get_result_problem();
        EXPECT_FALSE(SetCompiler(flat).get_result_problem()->has_sets());
    }
}

// A quantifier whose body has no set passes through and prints as it was written, so expanding it
// first is not required here. With i1 and i2 the only items, the assignment at the end gives two
// effects, both true, and no false one.
TEST(SetCompilerAnml, QuantifiersNextToSetsAreKept) {
    Environment env;
    auto input = parse_anml(env, R"(type Item;
instance Item i1, i2;
fluent set(Item) held := {i1};
fluent boolean done(Item i);
action take() {
    duration := 1;
    [start] forall(Item i) { done(i) == false; };
    [end] held := {i1, i2};
};
[end] i2 in held;
)");
    SetCompiler compiler(input);
    std::ostringstream out;
    out << compiler.get_result_problem()->actions.at("take");
    EXPECT_EQ(out.str(), "action take() {\n(duration := 1);\n[start] forall (Item i ) {(done(i) == false);};\n"
                         "[end] (held(i2) := true);\n[end] (held(i1) := true);\n};");
}

}  // namespace
}  // namespace ruvel::testing
