// Name resolution of parsed ANML problems: types, names, member access,
// quantifiers, constant values, costs, labels and metrics.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "anml_test_support.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/set.h"
#include "model/user_type.h"
#include "parsers/name_resolver.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::printed_statements;

// Prints a single node for comparison with a text. It writes to a plain stream, without the
// ModelNames that the statement helpers set up.
std::string printed(Node* n) {
    std::ostringstream s;
    s << print_expression(n);
    return s.str();
}

// GoogleTest makes a new fixture for each test, so an environment is shared by the parses of one
// test and by no others. Tests that run a table of cases which must not see each other's
// declarations or warnings build an Environment of their own inside the loop.
class NameResolution : public ::testing::Test {
protected:
    std::shared_ptr<model::ProblemInstanceImpl> parse(const std::string& text) {
        return testing::parse_anml(env, text);
    }
    // Gives the error's kind and message as one text, or "no error" if the text parses. It reads
    // in the fixture's environment, so cases run through it share that environment.
    std::string parse_error(const std::string& text) {
        return error_text([&] { parse(text); });
    }
    // Nodes built through this factory belong to the same environment as those of parse(), which
    // is what lets some tests below compare nodes by pointer.
    model::ExpressionFactory& ef() { return env.expression_factory; }

    // Being a member, it outlives the problems and nodes that a test body holds in local
    // variables.
    Environment env;
};

// ---------------------------------------------------------------- types

TEST_F(NameResolution, DeclaredTypesBindToTheirTypes) {
    // The instance t1 is used as a value before it is declared, so names cannot be bound while the
    // text is still being read in order. The checks below compare addresses: each declaration must
    // hold the very type object that the problem lists, not an equal one.
    auto p = parse("type T; fluent T f; fluent set(T) s; fluent set(set(T)) ss; constant T c(T a); c(*) := t1;"
                   "instance T t1;");
    const auto& t = p->user_types.at("T");
    EXPECT_EQ(p->fluents.at("f")->type().get(), t.get());
    auto s = std::dynamic_pointer_cast<model::SetTypeBase>(p->fluents.at("s")->type());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->type().get(), t.get());
    auto ss = std::dynamic_pointer_cast<model::SetTypeBase>(p->fluents.at("ss")->type());
    ASSERT_TRUE(ss);
    // The element type of set(set(T)) is itself a set, so resolution has to go down through the
    // nesting and not stop at the outer set.
    EXPECT_EQ(ss->type()->kind(), model::TypeBase::SET);
    EXPECT_EQ(p->constants.at("c")->parameters()[0]->type().get(), t.get());
    EXPECT_EQ(p->instance_map.at("t1")->type().get(), t.get());
}

TEST_F(NameResolution, TypeErrorsNameTheMissingType) {
    // The part after the comma says which declaration asked for the type, with its owner if it has
    // one. The cases with type B nested in A show that a nested type is seen neither at the top
    // level nor from a sibling type such as C.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent T f;", "UnresolvedSymbolError: T: type unknown, for the fluent f at line 1"},
        {"fluent set(T) f;", "UnresolvedSymbolError: T: type unknown, for the fluent f at line 1"},
        {"fluent boolean f(T t);", "UnresolvedSymbolError: T: type unknown, for the parameter t of the fluent f at line 1"},
        {"action a(T t) { };", "UnresolvedSymbolError: T: type unknown, for the parameter t of the action a at line 1"},
        {"instance T t;", "UnresolvedSymbolError: T: type unknown, for the instance t at line 1"},
        {"type A with { type B; }; fluent B f;", "UnresolvedSymbolError: B: type unknown, for the fluent f at line 1"},
        {"type A with { type B; }; type C with { fluent B f; };",
         "UnresolvedSymbolError: B: type unknown, for the fluent f of type C at line 1"},
        {"type A < Q;", "UnresolvedSymbolError: Q: unknown type used in inheritance statement, for the type A at line 1"},
        {"type A with { type B < Q; };",
         "UnresolvedSymbolError: Q: unknown type used in inheritance statement, for the type B of type A at line 1"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text), message) << text;
}

TEST_F(NameResolution, NestedTypesShadowOuterOnesInsideTheirScope) {
    // Lookup goes from the type's own scope outwards: N is found in A, while B is not declared in
    // A and comes from the top level. The base of C is looked up the same way and gives the nested
    // N.
    auto p = parse("type B; type A < object with { type N; fluent N inner; fluent B other; type C < N; };"
                   "fluent B outer;");
    const auto& a = p->user_types.at("A");
    const auto& nested = a->user_types.at("N");
    const auto& top_b = p->user_types.at("B");
    EXPECT_EQ(a->fluents.at("inner")->type().get(), nested.get());
    EXPECT_EQ(a->fluents.at("other")->type().get(), top_b.get());
    EXPECT_EQ(p->fluents.at("outer")->type().get(), top_b.get());
    EXPECT_EQ(a->user_types.at("C")->base_types().count(nested), 1u);
    // With no type of that name declared, "object" is accepted as a base and is listed among A's
    // base types.
    EXPECT_EQ((*a->base_types().begin())->reference_name(), "object");
    // The path holds the names of the enclosing types, here just A, and not the fluent's own name.
    EXPECT_EQ(a->fluents.at("inner")->path(), std::vector<std::string>{"A"});
}

// A value of a derived type stands wherever its base type is expected, at
// any depth, in arguments, assignments and equalities.
TEST_F(NameResolution, DerivedTypesStandWhereTheirBaseTypeIsExpected) {
    auto p = parse("type location; type locatable; type truck < locatable; type van < truck;"
                   "fluent boolean at_(locatable o, location l); fluent locatable last;"
                   "instance location a, b; instance truck t1; instance van v1; instance locatable box;"
                   "action go(truck t, location x, location y) {"
                   "  [start] at_(t, x); [start] at_(t, x) := false; [end] at_(t, y) := true;"
                   "  [end] last := t; [start] t != box; };"
                   "[start] at_(t1, a) := true; [start] at_(v1, b) := true; [end] at_(t1, b); [end] last == v1;");
    // A van is two steps from locatable and a truck one, and both are accepted as its first
    // argument. The last statement also shows that != is kept as the negation of an equality, so
    // it prints as not (t == box).
    EXPECT_EQ(printed_statements(*p->actions.at("go")),
              (std::vector<std::string>{"[start] at_(t, x)", "[start] (at_(t, x) := false)", "[end] (at_(t, y) := true)",
                                        "[end] (last := t)", "[start] (not (t == box))"}));
    EXPECT_EQ(printed_statements(*p).size(), 4u);
    // The base type's values are the instances of every type derived from it.
    EXPECT_EQ(model::domain_size(p->instance_map, p->user_types.at("locatable")), 3u);
}

// A cycle of bases, or a type declared inside itself, would own itself: each
// is refused with the type's name, and nothing of the text stays alive.
TEST_F(NameResolution, CyclicInheritanceAndSelfNestingAreRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"type A < A;", "InvalidParameterError: Cyclic inheritance: type 'A' cannot derive from itself"},
        {"type A < B; type B < A;",
         "InvalidParameterError: Cyclic inheritance: type 'B' cannot derive from 'A', which derives from 'B'"},
        {"type A < B; type B < C; type C < A;",
         "InvalidParameterError: Cyclic inheritance: type 'C' cannot derive from 'A', which derives from 'C'"},
        // A type holds its nested types and its bases alive: either way round
        // a nested type deriving from its owner would own itself.
        {"type A with { type B < A; };",
         "InvalidParameterError: Cyclic inheritance: type 'B' cannot derive from 'A', which contains it"},
        {"type B with { type A; }; type A < B;",
         "InvalidParameterError: Cyclic inheritance: type 'A' cannot derive from 'B', which contains it"},
        {"type E with { type E; };", "InvalidParameterError: User type 'E' cannot be declared inside itself"},
        {"type A with { type B with { type A; }; };",
         "InvalidParameterError: User type 'B' cannot be declared inside 'A', which it contains"},
    };
    // The cases run one after another in the same environment, and the count is checked after each
    // one. Types that held each other alive through a cycle of shared pointers would keep the
    // count above 0, and the failure would show at the case that left them.
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(parse_error(text), message) << text;
        EXPECT_EQ(env.model_factory->registered_user_types(), 0u) << text;
    }
}

// ---------------------------------------------------------------- names

TEST_F(NameResolution, NamesBecomeReferencesByScope) {
    // The name x is both a fluent and the parameter of action a. Inside a it must give the
    // parameter, and in b and at the top level the fluent.
    auto p = parse("type T; instance T t1; fluent boolean f(T x); fluent integer x;"
                   "action a(T x) { [start] f(x); }; action b() { [end] x := 1; }; [start] f(t1); [start] x := 2;");
    EXPECT_EQ(printed_statements(*p), (std::vector<std::string>{"[start] f(t1)", "[start] (x := 2)"}));
    auto& e = ef();
    // The parameter x hides the fluent x inside its action only.
    Node* in_a = (*p->actions.at("a")->expressions.begin())->child(1);
    EXPECT_TRUE(e.is_parameter_reference(in_a->child(0)));
    // Here the body is an assignment, whose child 0 is the target x.
    Node* in_b = (*p->actions.at("b")->expressions.begin())->child(1);
    EXPECT_TRUE(e.is_fluent_reference(in_b->child(0)));
}

// Facts given a value at a time point, most statements of large problems,
// bind their names by scope like every other statement: an action's
// parameter hides an instance of the same name inside the action.
TEST_F(NameResolution, TimedFactsBindTheirNamesByScope) {
    auto p = parse("type T; instance T t1, t2; fluent boolean f(T a, T b); fluent integer[0, 9] n(T a);"
                   "action a(T t1) { [start] f(t1, t2) := false; [end] n(t1) := 3; };"
                   "[start] f(t1, t2) := true; [0] n(t2) := 4; [end] f(t2, t1) := false;");
    EXPECT_EQ(printed_statements(*p), (std::vector<std::string>{"[start] (f(t1, t2) := true)", "[0] (n(t2) := 4)",
                                                                "[end] (f(t2, t1) := false)"}));
    auto& e = ef();
    // For each fact the path is statement, then the assignment at child 1, then its target at
    // child 0. Iterating over the target gives the arguments of f or n, and at the top level these
    // are all instances.
    for (Node* statement : p->expressions) {
        Node* reference = statement->child(1)->child(0);
        EXPECT_TRUE(e.is_fluent_reference(reference));
        for (Node* argument : *reference) EXPECT_TRUE(e.is_instance_reference(argument));
    }
    const auto& body = p->actions.at("a")->expressions;
    ASSERT_EQ(body.size(), 2u);
    // In f(t1, t2) of the action, t1 is the parameter that hides the instance t1, while t2 is
    // still the instance. One reference therefore mixes both kinds of argument.
    Node* in_action = (*body.begin())->child(1)->child(0);
    EXPECT_TRUE(e.is_parameter_reference(in_action->child(0)));
    EXPECT_TRUE(e.is_instance_reference(in_action->child(1)));
}

// A fact whose names are not all bound to instances and parameters, or whose
// value does not fit, is resolved and checked as any statement is.
TEST_F(NameResolution, TimedFactsThatDoNotResolveFailAsAnyStatement) {
    const std::string decls = "type T; type U; instance T t1; instance U u; fluent boolean f(T a);";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[start] f(nowhere) := true;",
         "UnresolvedSymbolError: nowhere: not declared in expression [start] (f(nowhere) := true) at line 1"},
        {"[start] g(t1) := true;",
         "UnresolvedSymbolError: g: not declared in expression [start] (g(t1) := true) at line 1"},
        {"action a(T x) { [start] f(y) := true; };",
         "UnresolvedSymbolError: y: not declared in expression [start] (f(y) := true) of the action a at line 1"},
        {"[start] f(u) := true;", "TypeCheckingError: Found a fluent reference having non-compatible children: "
                                  "f(u) type of parameter 1 is U while it should be T at line 1"},
        {"[start] f(t1, t1) := true;",
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: f(t1, t1) gives 2 where f "
         "takes 1 at line 1"},
        {"[start] f := true;",
         "TypeCheckingError: Found a fluent reference having wrong number of parameters: f gives 0 where f takes 1 at line 1"},
        {"[start] f(t1) := 2;", "TypeCheckingError: Found an assign having non-compatible operands: (f(t1) := 2) at line 1"},
        {"fluent integer[0, 3] n(T a); [start] n(t1) := 7;",
         "TypeCheckingError: Found an assign having non-compatible operands: (n(t1) := 7) at line 1"},
    };
    // Each case gets a new environment, because the same declarations are read again and some
    // cases add their own.
    for (const auto& [text, message] : cases) {
        Environment fresh;
        // The capture names text anew with an initialiser because C++17 does not let a lambda
        // capture a structured binding directly. The other tables in this file do the same.
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, decls + text); }), message) << text;
    }
    // An argument bound to a fluent is no instance: the statement is resolved
    // the general way.
    auto p = parse("type T; instance T t1; fluent T g; fluent boolean f(T a); [start] f(g) := true;");
    // The steps down are the assignment, its target f(g), and the argument g. The argument stays a
    // reference to the fluent g and is not replaced by a value.
    Node* argument = (*p->expressions.begin())->child(1)->child(0)->child(0);
    EXPECT_TRUE(ef().is_fluent_reference(argument));
}

// A name that no scope declares is a reader error naming it and the
// expression it stands in, ahead of what the type checker would make of that
// expression; a "*" out of place stays the type checker's to report.
TEST_F(NameResolution, UndeclaredNamesAreRefusedByName) {
    // The second case shows the order of the checks: (x + b) adds an integer and a boolean, yet
    // the message is about y, the first name not declared. Resolution therefore has to finish with
    // a statement's names before its types are judged. In a forall the whole statement is printed,
    // not just the inner fact.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent integer x; goal x == y;", "UnresolvedSymbolError: y: not declared in expression (x == y) at line 1"},
        {"fluent integer x; fluent boolean b; goal (x + b) == (y + z);",
         "UnresolvedSymbolError: y: not declared in expression ((x + b) == (y + z)) at line 1"},
        {"fluent boolean p; action a() { duration := 1; [end] p := q; };",
         "UnresolvedSymbolError: q: not declared in expression [end] (p := q) of the action a at line 1"},
        {"type T; instance T t1; fluent boolean f(T a); forall(T v) { [end] f(w); };",
         "UnresolvedSymbolError: w: not declared in expression forall (T v ) {[end] f(w);} at line 1"},
        {"fluent integer x; ::(\"metric\", \"minimize\", x + nothing); goal x == 1;",
         "UnresolvedSymbolError: nothing: not declared in expression (x + nothing), for the metric at line 1"},
        {"constant integer c := y; goal c == 1;", "UnresolvedSymbolError: y: not declared in expression (c := y) at line 1"},
        {"fluent boolean f(integer i); goal f(*);", "InternalError: Symbol '*' used in a not allowed position at line 1"},
    };
    for (const auto& [text, message] : cases) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, text); }), message) << text;
    }
}

// The set types that resolved declarations name live on with the problem.
TEST_F(NameResolution, SetTypedFluentsKeepTheirType) {
    auto p = parse("type Box; instance Box b1, b2; fluent set(Box) held; [start] held := {b1};");
    // The set type is taken from the fluent after parse() has returned, when the parser that read
    // the declaration is gone.
    const auto type = p->fluents.at("held")->type();
    EXPECT_TRUE(type->is_set());
    EXPECT_EQ(printed_statements(*p), std::vector<std::string>{"[start] (held := {b1})"});
}

// The type phase of a reading takes the read problem's statements instead of
// copying them, into a problem that the model factory does not register.
TEST_F(NameResolution, TakingTheTypesMovesTheStatements) {
    // Uses read_anml because the resolver's phases are run by hand here, and parse_anml would have
    // resolved the text already.
    auto parsed = testing::read_anml(env, "type T; instance T t; fluent boolean f(T x); [start] f(t); [end] f(t);");
    // Counted after the reading and before the phase, so that the comparison below sees only what
    // take_types registers.
    const std::size_t registered = env.model_factory->registered_problems();
    NameResolver resolver(env);
    // After this call the problem passed in has no statements left, so code that still needs them
    // must use resolve_types instead. The result is an unregistered intermediate; registration
    // comes with resolve_expressions, as the last check shows.
    auto typed = resolver.take_types(parsed);
    EXPECT_TRUE(parsed->expressions.empty());
    EXPECT_EQ(typed->expressions.size(), 2u);
    EXPECT_FALSE(typed->registered);
    EXPECT_EQ(env.model_factory->registered_problems(), registered);
    auto resolved = resolver.resolve_expressions(typed);
    EXPECT_EQ(printed_statements(*resolved), (std::vector<std::string>{"[start] f(t)", "[end] f(t)"}));
    EXPECT_TRUE(resolved->registered);
}

TEST_F(NameResolution, StatementsMustBeBooleanOrVoid) {
    // A bare integer is refused as a statement whether it is a name or a sum. Under an interval
    // the refusal comes from the check of the temporal expression instead, and so has another
    // text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fluent integer x; x;", "TypeCheckingError: The expression 'x' should be boolean or void, but it is integer at line 1"},
        {"fluent integer x; x + 1;",
         "TypeCheckingError: The expression '(x + 1)' should be boolean or void, but it is integer at line 1"},
        {"fluent float y; action a() { y; };",
         "TypeCheckingError: The expression 'y' should be boolean or void, but it is float of the action a at line 1"},
        {"fluent integer x; [start] x;", "TypeCheckingError: Found a temporal expression having a non-boolean and "
                                         "non-void as second operand: [start] x at line 1"},
    };
    for (const auto& [text, message] : cases) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, text); }), message) << text;
    }
    // The accepted side: assignments and increases are void and b is boolean, so none of these may
    // throw.
    parse("fluent integer x; fluent boolean b; [start] x := 1; [end] b; action a() { [end] x :+= 1; };");
}

TEST_F(NameResolution, NamesDefinedNowhereFailTheStatementCheck) {
    // Named as written, never in the reader's own form.
    EXPECT_EQ(parse_error("[start] nope;"),
              "UnresolvedSymbolError: nope: not declared in expression [start] nope at line 1");
}

// Covers both kinds of name a scope can bind. x has an outer binding, which must return to one; y
// has none, so it must be gone from the map afterwards and not be left bound to an old value or to
// null.
TEST_F(NameResolution, ScopedBindingsComeBackWhenTheScopeEnds) {
    NameResolver::SymbolMap symbols;
    auto& e = ef();
    Node* x = e.make_unresolved_symbol("x", {});
    Node* y = e.make_unresolved_symbol("y", {});
    Node* one = e.make_integer_constant(integer(1));
    Node* two = e.make_integer_constant(integer(2));
    symbols[x] = one;
    NameResolver::SymbolMap saved;
    std::vector<Node*> added;
    // The same saved map and added list go to every add_subs of a scope and then to restore_subs.
    // They are the record of what has to be put back and what has to be removed.
    add_subs(symbols, saved, added, x, two);
    add_subs(symbols, saved, added, y, two);
    EXPECT_EQ(symbols.at(x), two);
    restore_subs(symbols, saved, added);
    EXPECT_EQ(symbols.at(x), one);
    EXPECT_EQ(symbols.count(y), 0u);
}

// An inner scope sees the outer bindings as they are now (it holds no copy)
// and hides those of the names it binds itself.
TEST_F(NameResolution, InnerScopesLookOutwardsWithoutCopying) {
    auto& e = ef();
    Node* x = e.make_unresolved_symbol("x", {});
    Node* y = e.make_unresolved_symbol("y", {});
    Node* z = e.make_unresolved_symbol("z", {});
    Node* one = e.make_integer_constant(integer(1));
    Node* two = e.make_integer_constant(integer(2));
    NameResolver::SymbolMap outer_bindings{{x, one}, {y, one}};
    NameResolver::SymbolMap inner_bindings{{y, two}};
    // A scope refers to its map, and the inner one also to the outer scope, so the maps and the
    // outer scope must live as long as the inner scope is used.
    const SymbolScope outer(outer_bindings);
    const SymbolScope inner(inner_bindings, &outer);
    // x is bound outside only and is found there. y is bound in both, and gives two from inside
    // and one from outside. z is bound in neither and gives a null pointer, until the outer map
    // gains it below.
    EXPECT_EQ(inner.find(x), one);
    EXPECT_EQ(inner.find(y), two);
    EXPECT_EQ(outer.find(y), one);
    EXPECT_EQ(inner.find(z), nullptr);
    outer_bindings[z] = two;
    EXPECT_EQ(inner.find(z), two);
}

TEST_F(NameResolution, MemberAccessResolvesInTheObjectsType) {
    // The member after the dot is looked up in the type of what stands before it: pos and loc in
    // Robot, the type of r1, and the second pos in the type of the fluent buddy, which is Robot
    // again.
    auto p = parse("type Place; type Robot with { fluent boolean pos; fluent boolean loc(Place l); fluent Robot buddy; };"
                   "instance Robot r1; instance Place p1;"
                   "[start] r1.pos; [start] r1.loc(p1); [end] r1.buddy.pos;");
    const auto& robot = p->user_types.at("Robot");
    auto& e = ef();
    std::vector<std::string> texts = printed_statements(*p);
    EXPECT_EQ(texts, (std::vector<std::string>{"[start] r1.pos", "[start] r1.loc(p1)", "[end] r1.buddy.pos"}));
    Node* first = *p->expressions.begin();
    Node* access = first->child(1);
    ASSERT_TRUE(e.is_scoping(access));
    EXPECT_TRUE(e.is_instance_reference(access->child(0)));
    EXPECT_EQ(e.get_fluent_from_reference(access->child(1)).get(), robot->fluents.at("pos").get());
    // r1.buddy.pos groups to the left: the outer access has r1.buddy as child 0 and pos as child
    // 1. Child 0 is therefore an access itself.
    Node* chain = (*std::prev(p->expressions.end()))->child(1);
    EXPECT_TRUE(e.is_scoping(chain->child(0)));
    EXPECT_EQ(e.get_fluent_from_reference(chain->child(1)).get(), robot->fluents.at("pos").get());
}

// What stands before the dot may be a parameter (r) or a fluent (leader) as well as an instance.
// Only its declared type is needed to find the member, not the object it will hold.
TEST_F(NameResolution, MemberAccessThroughFluentsAndParameters) {
    auto p = parse("type Robot with { fluent integer pos; }; instance Robot r1; fluent Robot leader;"
                   "action follow(Robot r) { [end] r.pos := leader.pos; }; [start] leader := r1; [end] leader.pos == 2;");
    EXPECT_EQ(printed_statements(*p), (std::vector<std::string>{"[start] (leader := r1)", "[end] (leader.pos == 2)"}));
    EXPECT_EQ(printed_statements(*p->actions.at("follow")), std::vector<std::string>{"[end] (r.pos := leader.pos)"});
}

TEST_F(NameResolution, MemberAccessErrors) {
    const std::string decls = "type Robot with { fluent boolean pos; }; instance Robot r1; fluent integer v;";
    // The left side can fail in three ways: an unknown name (q), an expression that is no object
    // (start(l)), and a fluent whose type has no members, the integer v. The right side fails if
    // the name is unknown, or if it names something that is no member, like the instance r1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[start] q.pos;", "UnresolvedSymbolError: q in expression q.pos at line 1"},
        {"[start] r1.nope;", "UnresolvedSymbolError: nope in expression r1.nope at line 1"},
        {"[start] r1.r1;", "InvalidParameterError: Invalid expression: r1.r1. "
                           "Invalid right-hand side of scoping at line 1"},
        {"[start] start(l).pos;", "InvalidParameterError: Invalid expression: start(l).pos. "
                                  "Invalid left-hand side of scoping at line 1"},
        {"[start] v.pos;", "InvalidParameterError: Invalid expression: v.pos. "
                           "Invalid type of left-hand side at line 1"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(decls + text), message) << text;
}

// ---------------------------------------------------------------- quantifiers

TEST_F(NameResolution, QuantifiedVariablesGetTheirTypes) {
    auto p = parse("type Robot with { fluent boolean ready; }; fluent boolean pos(Robot r);"
                   "[end] forall(Robot r) { pos(r); r.ready; };");
    auto& e = ef();
    Node* statement = *p->expressions.begin();
    Node* q = statement->child(1);
    ASSERT_TRUE(e.is_forall(q));
    const auto& variables = e.get_parameters_from_forall(q);
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0]->type().get(), p->user_types.at("Robot").get());
    // The two statements in the braces become two children of the forall node; the bound variable
    // is kept apart from them and read through the factory.
    ASSERT_EQ(q->arity, 2u);
    for (Node* body : *q) {
        // Child 0 is the use of r in either body: the argument in pos(r), and the object before
        // the dot in r.ready.
        Node* object = e.is_scoping(body) ? body->child(0) : body->child(0);
        ASSERT_TRUE(e.is_parameter_reference(object)) << printed(body);
        // The references must point to the same parameter object that the forall holds. One with
        // the same name and type would not do, since code that replaces a variable could then miss
        // its uses.
        EXPECT_EQ(e.get_parameter_from_reference(object).get(), variables[0].get());
    }
}

TEST_F(NameResolution, QuantifiedVariablesHideOuterBindings) {
    auto p = parse("type Robot; instance Robot r; fluent boolean pos(Robot x);"
                   "[end] forall(Robot r) { pos(r); }; [start] pos(r);");
    auto& e = ef();
    // The loop tells the statements apart by their form and not by their position. The name r is
    // the variable inside the forall and the instance r outside it, though the forall comes first
    // in the text.
    for (Node* statement : p->expressions) {
        Node* body = statement->child(1);
        if (e.is_forall(body)) {
            Node* argument = body->child(0)->child(0);
            EXPECT_TRUE(e.is_parameter_reference(argument)) << printed(statement);
        } else {
            EXPECT_TRUE(e.is_instance_reference(body->child(0))) << printed(statement);
        }
    }
}

TEST_F(NameResolution, NestedQuantifiersBindInnerVariablesInnermost) {
    auto p = parse("type A; type B; fluent boolean f(A a); fluent boolean g(B b);"
                   "[end] forall(A x) { f(x); forall(B x) { g(x); }; };");
    // f takes an A and g a B, so each x has just one variable it can mean: the outer of type A or
    // the inner of type B.
    auto& e = ef();
    Node* outer = (*p->expressions.begin())->child(1);
    const auto& outer_x = e.get_parameters_from_forall(outer)[0];
    // The inner forall is searched for among the outer one's children, so the test does not depend
    // on the order in which the factory keeps them.
    Node* inner = nullptr;
    for (Node* b : *outer)
        if (e.is_forall(b)) inner = b;
    ASSERT_NE(inner, nullptr);
    const auto& inner_x = e.get_parameters_from_forall(inner)[0];
    EXPECT_EQ(inner_x->type().get(), p->user_types.at("B").get());
    EXPECT_EQ(e.get_parameter_from_reference(inner->child(0)->child(0)).get(), inner_x.get());
    for (Node* b : *outer) {
        if (e.is_forall(b)) continue;
        // After the inner forall is skipped, what remains is f(x), which must still refer to the
        // outer variable even though an inner x exists beside it.
        EXPECT_EQ(e.get_parameter_from_reference(b->child(0)).get(), outer_x.get());
    }
}

TEST_F(NameResolution, QuantifiedVariablesOfBuiltInTypesAreBoundToo) {
    // The variable's type is a bounded integer, which no declaration in the problem introduces, so
    // it cannot be found in user_types like Robot above. It still has to be typed and bound to its
    // uses in the body.
    auto p = parse("fluent boolean f(integer[0, 3] i); [end] forall(integer[0, 3] i) { f(i); };");
    auto& e = ef();
    Node* q = (*p->expressions.begin())->child(1);
    const auto& variable = e.get_parameters_from_forall(q)[0];
    EXPECT_EQ(variable->type()->reference_name(), "integer [0, 3]");
    EXPECT_EQ(e.get_parameter_from_reference(q->child(0)->child(0)).get(), variable.get());
}

TEST_F(NameResolution, QuantifierOverAnUnknownTypeFails) {
    // The type is checked even though the body is empty and has no use of n.
    EXPECT_EQ(parse_error("forall(Nope n) { };"), "UnresolvedSymbolError: Nope: type unknown at line 1");
}

// ---------------------------------------------------------------- constants

std::shared_ptr<model::FunctionValueImpl> value_of(const std::shared_ptr<model::ProblemInstanceImpl>& p,
                                                   const std::string& name) {
    return p->constants.at(name)->value();
}

TEST_F(NameResolution, ConstantInitialisationsAtTheStart) {
    // Four spellings of the same initialisation: no time, [start], [0], and a value to be worked
    // out, 2 + 3, which is stored as 5. Each is taken out of the problem's statements once it has
    // filled the constant.
    for (const std::string text : {"c := 5;", "[start] c := 5;", "[0] c := 5;", "c := 2 + 3;"}) {
        Environment fresh;
        auto p = testing::parse_anml(fresh, "constant integer c; " + text);
        auto value = p->constants.at("c")->value();
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(printed(value->default_value()), "5") << text;
        EXPECT_TRUE(p->expressions.empty()) << text;
    }
    // These times do not make an initialisation, so c ends up without a value. That includes
    // [0.0]: the integer 0 is read as the start, the rational 0.0 is not.
    for (const std::string text : {"[end] c := 5;", "[1] c := 5;", "[0.0] c := 5;"}) {
        Environment fresh;
        EXPECT_EQ(error_text([&] { testing::parse_anml(fresh, "constant integer c; " + text); }),
                  "InternalError: Found an uninitialized constant: c, for the constant c at line 1")
            << text;
    }
}

TEST_F(NameResolution, ConstantTablesWithArguments) {
    // A shorter argument list stands for the rest: c(b) covers c(b, a) and c(b, b). The entry
    // written out for c(b, a) then takes precedence and gives 3, leaving 2 for c(b, b). For d the
    // star sets the default 0, so d(a) is 4 and d(b) falls back to 0.
    auto p = parse("type T; instance T a, b; constant integer c(T x, T y); constant integer d(T x);"
                   "c(a, *) := 1; c(b) := 2; c(b, a) := 3; d(*) := 0; d(a) := 4;");
    auto& e = ef();
    Node* ra = e.make_instance_reference(p->instance_map.at("a"));
    Node* rb = e.make_instance_reference(p->instance_map.at("b"));
    auto c = value_of(p, "c");
    EXPECT_EQ(printed(c->assignment({ra, rb})), "1");
    EXPECT_EQ(printed(c->assignment({rb, rb})), "2");
    EXPECT_EQ(printed(c->assignment({rb, ra})), "3");
    auto d = value_of(p, "d");
    EXPECT_EQ(printed(d->default_value()), "0");
    EXPECT_EQ(printed(d->assignment({ra})), "4");
    EXPECT_EQ(printed(d->assignment({rb})), "0");
}

TEST_F(NameResolution, ConstantInitialisationErrors) {
    // Both c and k need a value, so a case that is about something else gives the others one to
    // keep the uninitialized error out of the way. The first case leaves c without a value and
    // still reports the double assignment, so that one is found first.
    const std::string decls = "type T; instance T a, b; constant integer c(T x); constant integer k;";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"k := 1; k := 2;", "InternalError: It is forbidden to assign a value to a constant more than one time at line 1"},
        {"c(a) := 1; c(a) := 2; k := 0;",
         "InternalError: It is forbidden to assign a value to a constant more than one time at line 1"},
        {"c(x) := 1; k := 0;", "InvalidParameterError: Found an invalid initializationof constant: c(x) at line 1"},
        {"c(a, b) := 1; k := 0;",
         "TypeCheckingError: Found constant assignment having non-compatible parameters: (c(a, b) := 1) at line 1"},
        {"k := 1;", "InternalError: Found an uninitialized constant: c, for the constant c at line 1"},
        {"c(a) := 1; k := 0; type R with { constant integer s; }; instance R r; fluent R boss; r.s := 1;"
         "boss.s := 3;",
         "TypeCheckingError: A constant is given its value only by an initialisation at the top level "
         "(c := v, [start] c := v or [0] c := v): (boss.s := 3) at line 1"},
        {"c(a) := 1; c(b) := 2; k := 0; action go() { [start] k := 1; };",
         "TypeCheckingError: It is allowed to assign a value to a constant only in the top level scope: "
         "[start] (k := 1) of the action go at line 1"},
    };
    for (const auto& [text, message] : cases) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, decls + text); }), message) << text;
    }
}

// An assignment gives a value to a fluent, to the duration of the action it
// is in, or, as an initialisation at the top level, to a constant; any other
// is refused with the statement as written, before it can reach a planner.
TEST_F(NameResolution, AssignmentsToWhatHoldsNoValueAreRefusedWithTheStatement) {
    // The constants k and r.c are given values here, so that no case fails for a missing
    // initialisation instead of the assignment it is about.
    const std::string decls =
        "type Loc; instance Loc l1, l2; fluent boolean done; constant integer k; k := 1;"
        "type R with { fluent integer s; constant integer c; }; instance R r; r.c := 2;";
    // The message prefixes are kept apart from the cases to show which rule each case meets: the
    // target is no fluent, a constant is set inside an action, or a constant is set at the top
    // level in a form that is no initialisation.
    const std::string only_fluent = "TypeCheckingError: Only a fluent can be assigned a value: ";
    const std::string in_action =
        "TypeCheckingError: It is allowed to assign a value to a constant only in the top level scope: ";
    const std::string not_initialisation =
        "TypeCheckingError: A constant is given its value only by an initialisation at the top level "
        "(c := v, [start] c := v or [0] c := v): ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[start] l1 := l2;", only_fluent + "[start] (l1 := l2) at line 1"},
        {"l1 := l1;", only_fluent + "(l1 := l1) at line 1"},
        {"action go(Loc x) { duration := 1; [end] x := l1; };", only_fluent + "[end] (x := l1) of the action go at line 1"},
        {"forall(Loc v) { [end] v := l1; };", only_fluent + "forall (Loc v ) {[end] (v := l1);} at line 1"},
        {"action go() { duration := 1; [end] k := 2; };", in_action + "[end] (k := 2) of the action go at line 1"},
        {"action go() { duration := 1; [start] k :+= 2; };", in_action + "[start] (k :+= 2) of the action go at line 1"},
        {"action go() { duration := 1; [end] r.c := 3; };", in_action + "[end] (r.c := 3) of the action go at line 1"},
        {"[end] k := 5;", not_initialisation + "[end] (k := 5) at line 1"},
        {"[start] k :+= 5;", not_initialisation + "[start] (k :+= 5) at line 1"},
        {"duration := 5;", "TypeCheckingError: Only an action's duration can be assigned a value: (duration := 5) at line 1"},
    };
    for (const auto& [text, message] : cases) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, decls + text); }), message) << text;
    }
    // What holds a value is given one.
    auto p = parse(decls + "action go() { duration := 1; [end] done := true; [end] r.s := 4; };"
                           "[start] done := false; [0] r.s := 0; [end] done;");
    EXPECT_EQ(p->actions.size(), 1u);
    // Compares node addresses: asking the same factory for the integer 1 again is expected to give
    // the node that the constant already holds.
    EXPECT_EQ(p->constants.at("k")->value()->default_value(), ef().make_integer_constant(integer(1)));
}

TEST_F(NameResolution, ConstantValuesMustFitTheirTypes) {
    // A constant's value must be of the right kind, but a range is not held against it: integer[0,
    // 3] takes 7, whereas the fluent n with the same range refuses it in
    // TimedFactsThatDoNotResolveFailAsAnyStatement. An integer fits a float, and c1 fits A because
    // C derives from B and B from A.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"constant integer[0, 3] k; k := 7;", "7"},
        {"constant float r; r := 2;", "2"},
        {"constant float r; r := 0.5;", "1/2"},
        {"type A; type B < A; type C < B; instance C c1; constant A k; k := c1;", "c1"},
    };
    for (const auto& [text, value] : accepted) {
        Environment fresh;
        auto p = testing::parse_anml(fresh, text);
        // Every text above declares exactly one constant, so the first entry of the map is the one
        // to look at.
        const auto& constant = p->constants.begin()->second;
        EXPECT_EQ(printed(constant->value()->default_value()), value) << text;
    }
    // The fit goes one way only: an object of the base type A is refused where the derived type B
    // is asked for, as a value and as an argument. The value 0.5 appears as 1/2 in the message
    // because that is how the rational prints.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"constant integer k; k := 0.5;",
         "TypeCheckingError: Found an constant assign having non-compatible operands: (k := 1/2) at line 1"},
        {"type A; type B < A; instance A a; constant B k; k := a;",
         "TypeCheckingError: Found an constant assign having non-compatible operands: (k := a) at line 1"},
        {"type A; type B < A; instance A a; constant integer c(B x); c(a) := 2;",
         "TypeCheckingError: Found constant assignment having non-compatible parameters: (c(a) := 2) at line 1"},
        {"type T; constant integer c(T x); c(1) := 2;",
         "TypeCheckingError: Found constant assignment having non-compatible parameters: (c(1) := 2) at line 1"},
    };
    for (const auto& [text, message] : refused) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, text); }), message) << text;
    }
}

TEST_F(NameResolution, MemberConstantsGetOneTablePerObject) {
    auto p = parse("type Robot with { constant integer speed; }; instance Robot r1, r2;"
                   "r1.speed := 3; r2.speed := 4;");
    // The constant belongs to the type and is shared by its objects; the values are kept inside it
    // by object name. That is why r1 and r2 add two tables to one constant.
    const auto& speed = p->user_types.at("Robot")->constants.at("speed");
    ASSERT_EQ(speed->all_values().size(), 2u);
    EXPECT_EQ(printed(speed->value("r1")->default_value()), "3");
    EXPECT_EQ(printed(speed->value("r2")->default_value()), "4");
    EXPECT_EQ(parse_error("type R with { constant integer s; }; instance R r;"),
              "InternalError: Found an uninitialized constant: s, for the constant s of type R at line 1");
}

TEST_F(NameResolution, MemberConstantWinsOverTopLevelConstantOfTheSameName) {
    // The message names the constant c without "of type R", so it is the top-level constant that
    // has no value. The assignment c := 5 therefore did not reach it, although it is written at
    // the top level.
    EXPECT_EQ(parse_error("constant integer c; type R with { constant integer c; }; c := 5;"),
              "InternalError: Found an uninitialized constant: c, for the constant c at line 1");
}

// A value may read other constants wherever they are given: the constant
// made holds the value read, never a constant as parsed.
TEST_F(NameResolution, ConstantValuesReadOtherConstants) {
    const std::string decls = "type T; instance T a, b;";
    // Values are worked out in the order they depend on each other, not in the order of the text.
    // In the fourth case k needs j and j needs i, so i is 3, j is 4 and k is 8. In the last case
    // r1.cap is 2, r2.cap is 3 and k is 30.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"constant integer j := 1; constant integer k := j;", "1"},
        {"constant integer j := 1; constant integer k := j + 1;", "2"},
        {"constant integer j := 1; constant integer k; k := j;", "1"},
        {"constant integer k := j * 2; constant integer j := i + 1; constant integer i := 3;", "8"},
        {"constant integer j(T x); j(a) := 4; j(b) := j(a) + 1; constant integer k := j(b);", "5"},
        {"constant integer j(T x); j(*) := 6; constant integer k := j(b);", "6"},
        {"constant T c := b; constant integer j(T x); j(a) := 1; j(b) := 7; constant integer k := j(c);", "7"},
        {"constant float j := 1.5; constant float k := j * 2;", "3.0"},
        {"constant boolean j := true; constant boolean k := not j;", "false"},
        {"constant T j := a; constant T k := j;", "a"},
        {"type R with { constant integer cap; }; instance R r1, r2; r1.cap := 2; r2.cap := r1.cap + 1;"
         "constant integer k := r2.cap * 10;",
         "30"},
    };
    for (const auto& [text, value] : cases) {
        Environment fresh;
        auto p = testing::parse_anml(fresh, decls + text);
        EXPECT_EQ(printed(p->constants.at("k")->value()->default_value()), value) << text;
        EXPECT_TRUE(p->expressions.empty()) << text;
    }
}

// A value that cannot be read is refused with the statement that gives it,
// never as an internal fault.
TEST_F(NameResolution, ConstantValuesThatCannotBeReadNameTheirStatement) {
    const std::string decls = "type T; instance T a, b; fluent integer f := 1;";
    // Two failures look alike but are told apart: a value that reads itself back, directly or
    // through others, and one that reads a constant given no value. For a constant with arguments
    // the entry counts, so j(a) and j(b) reading each other is a cycle, and a missing j(b) is
    // reported even though j(a) has a value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"constant integer k := k + 1;", "InvalidParameterError: The value of (k := (k + 1)) reads k, whose value reads it back at line 1"},
        {"constant integer j := k; constant integer k := j;",
         "InvalidParameterError: The value of (k := j) reads j, whose value reads it back at line 1"},
        {"constant integer j(T x); j(a) := j(b); j(b) := j(a); constant integer k := 0;",
         "InvalidParameterError: The value of (j(b) := j(a)) reads j, whose value reads it back at line 1"},
        {"constant integer j; constant integer k := j;",
         "InvalidParameterError: The value of (k := j) reads j, which is given no value at line 1"},
        {"constant integer j(T x); j(a) := 1; constant integer k := j(b);",
         "InvalidParameterError: The value of (k := j(b)) reads j(b), which is given no value at line 1"},
        {"constant integer k := f;",
         "InvalidParameterError: The initialisation (k := f) of a constant reads the fluent f: a "
         "constant's value and arguments read constants and instances only at line 1"},
        {"constant integer k := f + 1;",
         "InvalidParameterError: The initialisation (k := (f + 1)) of a constant reads the fluent f: a "
         "constant's value and arguments read constants and instances only at line 1"},
        {"constant integer k := nothing;",
         "UnresolvedSymbolError: nothing: not declared in expression (k := nothing) at line 1"},
    };
    for (const auto& [text, message] : cases) {
        Environment fresh;
        const std::string error = error_text([&, &text = text] { testing::parse_anml(fresh, decls + text); });
        EXPECT_EQ(error, message) << text;
        // States the rule apart from the exact text, so it still holds if an expected message in
        // the table is changed.
        EXPECT_EQ(error.find("InternalError"), std::string::npos) << text;
    }
}

// An entry names its target through the constants it reads, as a statement
// names its fluent: `k(c) := 2` with c holding b is the entry of k(b), and
// `boss.s := 3` with boss holding r gives r's s. The tables made hold
// objects and values only, wherever the constants read are given.
TEST_F(NameResolution, ConstantEntriesNameTheirTargetThroughConstants) {
    const std::string decls = "type T; instance T a, b; type R with { constant integer s; }; instance R r, q;"
                              "constant T c := b; constant integer k(T x);";
    // One row of the table: a set of initialisations and a single entry to look up after they are
    // resolved. A row without an argument reads a constant that takes none.
    struct Case {
        std::string text;
        // The constant read, the owner ("" for none), the argument and the
        // value it must hold.
        const char* constant;
        const char* owner;
        const char* argument;
        const char* value;
    };
    // The row with nested entries, traced: c is b, so m(c) := a sets m(b) to a, and m(a) is b.
    // Then m(m(b)) is m(a), which is b, and k(m(m(b))) := 6 sets k(b). The row with d goes d, e,
    // a, so k(d) := 5 sets k(a). In the boss rows, boss is r, so r's s is 3 and q's is 4.
    const Case cases[] = {
        {"k(a) := 1; k(c) := 2; r.s := 0; q.s := 0;", "k", "", "b", "2"},
        {"k(*) := 1; k(c) := 2; r.s := 0; q.s := 0;", "k", "", "b", "2"},
        {"k(*) := 1; k(c) := 2; r.s := 0; q.s := 0;", "k", "", "a", "1"},
        // The constant read is given after the entry, through another.
        {"k(d) := 5; constant T d := e; constant T e := a; k(b) := 0; r.s := 0; q.s := 0;", "k", "", "a", "5"},
        // An argument that reads an entry given through a constant.
        {"constant T m(T x); m(c) := a; m(a) := b; k(m(m(b))) := 6; k(a) := 0; r.s := 0; q.s := 0;", "k", "",
         "b", "6"},
        {"k(a) := 0; k(b) := 0; constant R boss := r; boss.s := 3; q.s := boss.s + 1;", "s", "r", nullptr, "3"},
        {"k(a) := 0; k(b) := 0; constant R boss := r; boss.s := 3; q.s := boss.s + 1;", "s", "q", nullptr, "4"},
    };
    for (const Case& c : cases) {
        Environment fresh;
        auto p = testing::parse_anml(fresh, decls + c.text);
        auto& e = fresh.expression_factory;
        std::shared_ptr<model::FunctionValueImpl> table;
        // An empty owner means a top-level constant with its single table. Otherwise the constant
        // is a member of R, and the owner names the object whose table is wanted.
        if (std::string(c.owner).empty()) {
            table = p->constants.at(c.constant)->value();
        } else {
            table = p->user_types.at("R")->constants.at(c.constant)->value(c.owner);
        }
        ASSERT_TRUE(table) << c.text;
        std::vector<Node*> arguments;
        if (c.argument != nullptr) arguments.push_back(e.make_instance_reference(p->instance_map.at(c.argument)));
        // A constant without parameters keeps its value as the table's default, so there is no
        // argument list to look it up with.
        Node* value = arguments.empty() ? table->default_value() : table->assignment(arguments);
        ASSERT_NE(value, nullptr) << c.text;
        EXPECT_EQ(printed(value), c.value) << c.text;
        // Goes through the keys of the table, which must be instances. A reference to c left in a
        // key would make the entry impossible to find by the object it stands for.
        for (const auto& [entry, v] : table->assignments())
            for (Node* a : entry) EXPECT_TRUE(e.is_instance_reference(a)) << c.text << ": " << printed(a);
    }
    // A forall's entries through a constant, and a set of constants.
    auto p = parse("type T; instance T a, b; constant T c := a; constant integer k(T x, T y);"
                   "forall(T y) { k(y, c) := 1; }; k(a, b) := 2; k(b, b) := 2;"
                   "constant set(T) s := {c, b}; constant set(T) one := {c};");
    Node* ra = ef().make_instance_reference(p->instance_map.at("a"));
    Node* rb = ef().make_instance_reference(p->instance_map.at("b"));
    EXPECT_EQ(printed(value_of(p, "k")->assignment({rb, ra})), "1");
    EXPECT_EQ(printed(value_of(p, "k")->assignment({ra, ra})), "1");
    EXPECT_EQ(printed(value_of(p, "k")->assignment({ra, rb})), "2");
    // The set is compared by address with one made here from the same two instances, so the
    // constant read inside the braces must have been replaced by a before the set was made.
    EXPECT_EQ(value_of(p, "s")->default_value(), ef().make_set_constant({ra, rb}));
    EXPECT_EQ(value_of(p, "one")->default_value(), ef().make_set_constant({ra}));
}

// An entry whose target cannot be read, or reads to an entry given already,
// is refused as the entry written out is, naming its statement.
TEST_F(NameResolution, ConstantEntriesThroughConstantsThatCannotBeReadNameTheirStatement) {
    const std::string decls = "type T; instance T a, b; fluent T f := a; constant integer k(T x); constant T c := b;";
    const std::string twice = "InternalError: It is forbidden to assign a value to a constant more than one time at line 1";
    // Entries are compared after their arguments are read: c is b, so k(b) and k(c) are the same
    // entry. The clash is reported whichever of the two comes first, and also when both give the
    // same value, as in the second case. The same goes for r.s and boss.s, since boss is r.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"k(b) := 1; k(c) := 2;", twice},
        {"k(c) := 2; k(b) := 2;", twice},
        {"type R with { constant integer s; }; instance R r; constant R boss := r; r.s := 1; boss.s := 3;"
         "k(a) := 0; k(b) := 0;",
         twice},
        {"constant T d; k(d) := 2; k(a) := 0;",
         "InvalidParameterError: The target of (k(d) := 2) reads d, which is given no value at line 1"},
        {"constant T m(T x); m(a) := b; k(m(b)) := 2; k(a) := 0;",
         "InvalidParameterError: The target of (k(m(b)) := 2) reads m(b), which is given no value at line 1"},
        // k(l1) may be the entry k(j) gives: j reads itself.
        {"constant T j; constant T m(T x); m(j) := a; j := m(a); k(*) := 0;",
         "InvalidParameterError: The value of (j := m(a)) reads m, whose value reads it back at line 1"},
        {"constant set(T) s := {f}; k(*) := 0;",
         "InvalidParameterError: The initialisation (s := {f}) of a constant reads the fluent f: a "
         "constant's value and arguments read constants and instances only at line 1"},
    };
    for (const auto& [text, message] : cases) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, decls + text); }), message) << text;
    }
}

// A forall that gives constants values gives them as its statements written
// out do, at the top level and at the start, nested, over objects and over
// numbers; its statements that give fluents values stay statements.
TEST_F(NameResolution, QuantifiedConstantValuesAreWrittenOut) {
    const std::string decls = "type T; instance T a, b; constant integer k(T x, T y); fluent boolean g(T x);";
    // Five spellings that must all fill the same table, with 2 for each of the four pairs of a and
    // b. The time may stand before the forall or inside it, a star may replace the inner forall,
    // and a value may be worked out, as in 1 + 1.
    const std::vector<std::string> forms = {
        "forall(T x) { forall(T y) { k(x, y) := 2; }; };",
        "[start] forall(T x, T y) { k(x, y) := 2; };",
        "[0] forall(T x) { forall(T y) { k(x, y) := 2; }; };",
        "forall(T x) { [start] k(x, *) := 2; };",
        "forall(T x) { k(x, a) := 2; k(x, b) := 1 + 1; };",
    };
    for (const std::string& form : forms) {
        Environment fresh;
        auto p = testing::parse_anml(fresh, decls + form);
        auto& e = fresh.expression_factory;
        Node* ra = e.make_instance_reference(p->instance_map.at("a"));
        Node* rb = e.make_instance_reference(p->instance_map.at("b"));
        auto k = p->constants.at("k")->value();
        // Looks up all four pairs, so that an entry missed by one of the forms is found whichever
        // pair it is.
        for (Node* x : {ra, rb})
            for (Node* y : {ra, rb}) EXPECT_EQ(printed(k->assignment({x, y})), "2") << form;
        EXPECT_TRUE(p->expressions.empty()) << form;
    }
    // Numbers, and a forall that gives a fluent values too.
    auto p = parse("type T; instance T a, b; fluent boolean g(T x);"
                   "constant integer n(integer[1, 3] i); forall(integer[1, 3] i) { n(i) := i * 10; };"
                   "constant integer m(T x); [start] forall(T x) { m(x) := n(2) + 1; g(x) := false; };");
    EXPECT_EQ(printed(p->constants.at("n")->value()->assignment({ef().make_integer_constant(integer(3))})), "30");
    EXPECT_EQ(printed(p->constants.at("m")->value()->assignment(
                  {ef().make_instance_reference(p->instance_map.at("b"))})),
              "21");
    // The second forall gives values to a constant and to a fluent. Its constant part goes into
    // the table of m, and its fluent part stays as one statement per object, each with the [start]
    // of the forall.
    EXPECT_EQ(printed_statements(*p), (std::vector<std::string>{"[start] (g(a) := false)", "[start] (g(b) := false)"}));
    // Writing out needs a finite list of values, which integer[1, 3] has and plain integer does
    // not. It also needs a single time for each statement, so an inner [start] is refused under a
    // forall that has one, though it is accepted under a forall without a time.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"constant integer c(integer x); forall(integer i) { c(i) := 1; };",
         "InvalidParameterError: The forall forall (integer i ) {(c(i) := 1);} cannot be "
         "written out: the values of a variable cannot be listed at line 1"},
        {"type T; instance T a; constant integer c(T x); [start] forall(T x) { [start] c(x) := 1; };",
         "InvalidParameterError: The forall [start] forall (T x ) {[start] "
         "(c(x) := 1);} cannot be written out: a statement under it has a time of its own at line 1"},
    };
    for (const auto& [text, message] : refused) {
        Environment fresh;
        EXPECT_EQ(error_text([&, &text = text] { testing::parse_anml(fresh, text); }), message) << text;
    }
}

// An object of a derived type has the members of its bases: they are named
// through it as through an object of the base type.
TEST_F(NameResolution, MembersAreNamedThroughObjectsOfDerivedTypes) {
    auto p = parse("type Vehicle with { constant integer capacity; fluent boolean moved; };"
                   "type Truck < Vehicle; type Tipper < Truck; instance Truck t1; instance Tipper t2;"
                   "t1.capacity := 4; t2.capacity := t1.capacity + 1; [start] t1.moved := false; [end] t2.moved;");
    const auto& vehicle = p->user_types.at("Vehicle");
    // The constant stays with Vehicle, the type that declares it, although t1 is a Truck and t2 a
    // Tipper. Their values are entries of that one constant, 4 for t1 and 4 + 1 = 5 for t2.
    const auto& capacity = vehicle->constants.at("capacity");
    EXPECT_EQ(printed(capacity->value("t1")->default_value()), "4");
    EXPECT_EQ(printed(capacity->value("t2")->default_value()), "5");
    EXPECT_EQ(printed_statements(*p), (std::vector<std::string>{"[start] (t1.moved := false)", "[end] t2.moved"}));
    // The way down is the assignment, then its target t1.moved, whose child 1 is the reference to
    // the member.
    Node* access = (*p->expressions.begin())->child(1)->child(0);
    EXPECT_EQ(ef().get_fluent_from_reference(access->child(1)).get(), vehicle->fluents.at("moved").get());
    // The nearest type that has the member gives it; two at one distance
    // make its name ambiguous.
    auto near = parse("type A with { fluent boolean m; }; type B < A with { fluent boolean m; }; type C < B;"
                      "instance C c1; [end] c1.m;");
    Node* member = (*near->expressions.begin())->child(1)->child(1);
    EXPECT_EQ(ef().get_fluent_from_reference(member).get(), near->user_types.at("B")->fluents.at("m").get());
    // D lists two direct bases, A and B, which are equally near and both declare m. Neither can be
    // preferred, so the use of the name is refused.
    EXPECT_EQ(parse_error("type A with { fluent boolean m; }; type B with { fluent boolean m; }; type D < A < B;"
                          "instance D d1; [end] d1.m;"),
              "InvalidParameterError: The member name 'm' of type D is ambiguous: both A and B have a member of "
              "that name at line 1");
}

TEST_F(NameResolution, StatementsWithQuantifiersAreNoInitialisation) {
    // This forall gives values to a fluent only, so it stays one statement. Compare the mixed
    // forall in QuantifiedConstantValuesAreWrittenOut, which is split into a statement for each
    // object.
    auto p = parse("type T; instance T a; fluent boolean f(T t); [start] forall(T t) { f(t) := true; };");
    EXPECT_EQ(p->expressions.size(), 1u);
}

// ---------------------------------------------------------------- costs, labels and metrics

std::shared_ptr<model::MinimizeActionCost> cost_metric(const std::shared_ptr<model::ProblemInstanceImpl>& p) {
    for (const auto& m : p->metrics)
        if (m->kind == model::MINIMIZE_ACTION_COST) return std::static_pointer_cast<model::MinimizeActionCost>(m);
    return nullptr;
}

TEST_F(NameResolution, EveryActionGetsACostWhenTheMetricAsksForOne) {
    // The last argument of the metric, 1, is the cost of actions that state none. So b and idle
    // cost 1, while a, c and step keep their own costs of 3, n + 1 and 2. The metric stands after
    // the actions and still applies to them.
    auto p = parse("::(\"metric\", \"minimize-makespan\");"
                   "action a() :: (\"cost\", 3) { }; action b() { }; action c(integer n) :: (\"cost\", n + 1) { };"
                   "type R with { action step() :: (\"cost\", 2) { }; action idle() { }; };"
                   "::(\"metric\", \"minimize-action-cost\", 1);");
    ASSERT_EQ(p->metrics.size(), 2u);
    EXPECT_EQ(p->metrics[0]->kind, model::MINIMIZE_MAKESPAN);
    auto costs = cost_metric(p);
    ASSERT_TRUE(costs);
    EXPECT_EQ(p->metrics[1], costs);
    const auto& r = p->user_types.at("R");
    // The five entries are a, b and c of the problem and step and idle of the type R: actions
    // declared inside a type get costs too.
    ASSERT_EQ(costs->costs.size(), 5u);
    // The costs are looked up by the action objects of the resolved problem. Resolution makes new
    // actions, so a table still keyed by the parsed ones would fail here.
    EXPECT_EQ(printed(costs->costs.at(p->actions.at("a"))), "3");
    EXPECT_EQ(printed(costs->costs.at(p->actions.at("b"))), "1");
    Node* c_cost = costs->costs.at(p->actions.at("c"));
    EXPECT_EQ(printed(c_cost), "(n + 1)");
    // A cost is resolved in the scope of its action, so n is the parameter of c and not an
    // undeclared name.
    EXPECT_TRUE(ef().is_parameter_reference(c_cost->child(0)));
    EXPECT_EQ(printed(costs->costs.at(r->actions.at("step"))), "2");
    EXPECT_EQ(printed(costs->costs.at(r->actions.at("idle"))), "1");
    EXPECT_EQ(r->actions.at("step")->path(), std::vector<std::string>{"R"});
}

TEST_F(NameResolution, CostsWithoutTheMetricAddNoMetric) {
    // A cost on an action is accepted by itself, without making a metric that the text did not ask
    // for.
    auto p = parse("action a() :: (\"cost\", 3) { };");
    EXPECT_FALSE(cost_metric(p));
}

TEST_F(NameResolution, LabelOrderingsPairTheLabelledStatements) {
    // The labels l and m are replaced by the statements that carry them: the ordering is stored as
    // a pair of statement nodes, the earlier one first.
    auto p = parse("fluent boolean x; fluent boolean y; [all] contains l: x; [all] contains [2] m: y;"
                   "start(l) < start(m);");
    ASSERT_EQ(p->label_orderings.size(), 1u);
    const auto& [first, second] = *p->label_orderings.begin();
    EXPECT_EQ(printed(first), "[all] contains l: x");
    EXPECT_EQ(printed(second), "[all] contains [2] m: y");
    // The ordering start(l) < start(m) is kept in label_orderings alone, so only the two labelled
    // statements are counted here.
    EXPECT_EQ(p->expressions.size(), 2u);
    // An unknown label is refused on either side of the ordering, and the message prints the whole
    // ordering so that the label can be found in the text.
    EXPECT_EQ(parse_error("fluent boolean x; [all] contains l: x; start(l) < start(nope);"),
              "UnresolvedSymbolError: nope: label unknown in ordering (start(l) < start(nope)) at line 1");
    EXPECT_EQ(parse_error("fluent boolean x; [all] contains l: x; start(gone) < start(l);"),
              "UnresolvedSymbolError: gone: label unknown in ordering (start(gone) < start(l)) at line 1");
}

TEST_F(NameResolution, MetricsComeOutInOrder) {
    auto p = parse("fluent integer x; ::(\"metric\", \"minimize-makespan\"); ::(\"metric\", \"minimize\", x + 1);"
                   "::(\"metric\", \"maximize\", x);");
    ASSERT_EQ(p->metrics.size(), 3u);
    EXPECT_EQ(p->metrics[0]->kind, model::MINIMIZE_MAKESPAN);
    // The casts here and below rely on the metrics being in the order of the text.
    auto minimize = std::static_pointer_cast<model::MinimizeExpressionOnFinalValue>(p->metrics[1]);
    EXPECT_EQ(printed(minimize->expression), "(x + 1)");
    // The expression of a metric is resolved as well: the x in x + 1 must be a reference to the
    // fluent and not an unresolved name.
    EXPECT_TRUE(ef().is_fluent_reference(minimize->expression->child(0)));
    auto maximize = std::static_pointer_cast<model::MaximizeExpressionOnFinalValue>(p->metrics[2]);
    EXPECT_TRUE(ef().is_fluent_reference(maximize->expression));
}

TEST_F(NameResolution, ExpressionPhaseKeepsDeclarationsAndRemakesActions) {
    auto parsed = testing::read_anml(env, "type T; instance T t; fluent boolean f(T x); action a(T x) { [start] f(x); };");
    NameResolver resolver(env);
    // The two phases are run one by one so that their results can be compared.
    auto typed = resolver.resolve_types(parsed);
    auto resolved = resolver.resolve_expressions(typed);
    EXPECT_NE(resolved, typed);
    // Fluents, instances and types are the same objects before and after the expression phase, so
    // pointers to them stay good. Only the actions are made anew, since their statements change; a
    // pointer to an action taken before this phase refers to the old one.
    EXPECT_EQ(resolved->fluents.at("f"), typed->fluents.at("f"));
    EXPECT_EQ(resolved->instance_map.at("t"), typed->instance_map.at("t"));
    EXPECT_EQ(resolved->user_types.at("T"), typed->user_types.at("T"));
    EXPECT_NE(resolved->actions.at("a"), typed->actions.at("a"));
    // The new action keeps the parameter objects of the old one, so references made to them remain
    // valid.
    EXPECT_EQ(resolved->actions.at("a")->parameters(), typed->actions.at("a")->parameters());
    // An empty text is a valid problem without statements.
    EXPECT_TRUE(parse("")->expressions.empty());
}

// A value whose range only overlaps its place's is taken with a warning
// that keeps its text and names the statement and the action it is in.
TEST(NameResolutionWarnings, ABoundsWarningNamesItsStatementAndAction) {
    const std::string light = "fluent integer[0, 2] lit := 0;\nfluent boolean done := false;\n";
    const std::string assignment = "Assignment operands bounds not compatible: ";
    struct Case {
        std::string text;
        std::vector<std::string> warnings;
    };
    // The ranges are worked out from the operands: lit is in [0, 2], so lit + 1 is in [1, 3] and
    // lit - 1 in [-1, 1]. Each overlaps [0, 2] without lying inside it, which gives a warning. An
    // equality warns even without any overlap, as in lit == 5. An argument is treated like an
    // assigned value, which is why cell(at_) has the assignment's text.
    const Case cases[] = {
        {light + "action light() { duration := 4; [start] lit := lit + 1; [end] lit := lit - 1; };\n",
         {assignment + "integer [0, 2] and integer [1, 3] in [start] (lit := (lit + 1)) (in action light)",
          assignment + "integer [0, 2] and integer [-1, 1] in [end] (lit := (lit - 1)) (in action light)"}},
        {light + "fluent integer[0, 5] k := 1;\n[10] lit := k;\n",
         {assignment + "integer [0, 2] and integer [0, 5] in [10] (lit := k)"}},
        {light + "type Lamp with { action on() { duration := 1; [start] lit := lit + 2; }; };\ninstance Lamp l;\n",
         {assignment + "integer [0, 2] and integer [2, 4] in [start] (lit := (lit + 2)) (in action on of type Lamp)"}},
        {light + "fluent boolean cell(integer[0, 1] i);\nfluent integer[0, 3] at_ := 0;\n"
                 "action look() { duration := 1; [start] cell(at_); };\n",
         {assignment + "integer [0, 1] and integer [0, 3] in [start] cell(at_) (in action look)"}},
        // A statement met again types once: it is named where first met.
        {light + "action a() { duration := 1; [start] lit := lit + 1; };\n"
                 "action b() { duration := 1; [start] lit := lit + 1; };\n",
         {assignment + "integer [0, 2] and integer [1, 3] in [start] (lit := (lit + 1)) (in action a)"}},
        {light + "action c() { duration := 1; [start] lit == 5; };\n",
         {"Equality operands bounds not compatible: integer [0, 2] and integer [5, 5] in [start] (lit == 5) "
          "(in action c)"}},
    };
    // Every case needs an environment of its own: the warnings collect in it, and a statement
    // already typed there would not warn again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Environment env;
        // The text must be accepted as well as warned about. The second check compares the whole
        // list, so an extra or repeated warning fails too.
        EXPECT_EQ(error_text([&] { testing::parse_anml(env, c.text); }), "no error");
        EXPECT_EQ(env.warnings.warnings(), c.warnings);
    }
}

// The metrics are added by hand to a problem that was read but not resolved, because these states
// do not come from the texts themselves. The messages have no line number, since no statement is
// involved.
TEST_F(NameResolution, CostMetricsThatNoReaderMakesAreRefused) {
    NameResolver resolver(env);
    auto two_metrics = testing::read_anml(env, "action a() { };");
    two_metrics->add_metric(std::make_shared<model::MinimizeActionCost>());
    two_metrics->add_metric(std::make_shared<model::MinimizeActionCost>());
    EXPECT_EQ(error_text([&] { resolver(two_metrics); }), "InternalError: Multiple MINIMIZE_ACTION_COST metrics");

    // A second environment and resolver keep the refused problem above out of this check. The
    // metric is added without any cost, so action a is the one found missing.
    Environment fresh;
    NameResolver other(fresh);
    auto no_cost = testing::read_anml(fresh, "action a() { };");
    no_cost->add_metric(std::make_shared<model::MinimizeActionCost>());
    EXPECT_EQ(error_text([&] { other(no_cost); }), "InternalError: The following action does not have a cost: a");
}

}  // namespace
}  // namespace ruvel
