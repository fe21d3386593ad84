/*
 * Checks the scopes that hold a model's declarations and expressions: which additions they refuse,
 * how they print, and how their yes-or-no queries look into nested user types. A scope is filled
 * through its add methods and then printed or queried, often several times as it grows. The later
 * tests strain the walk over nested types that these operations share, with a cycle, with a very
 * deep nesting and with a release at program exit.
 */
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "long_text.h"

namespace ruvel::testing {
namespace {

// Starts each test with an empty scope. It is held by a shared pointer so that a test can release
// it early; the base fixture is constructed first, so env already exists when the scope is made.
class Scopes : public ModelFixture {
protected:
    Scopes() : scope(std::make_shared<model::TypeScope>(env)) {}
    std::shared_ptr<model::TypeScope> scope;
};

// Fluents, actions and user types share one space of names, so a fluent called at blocks the other
// two kinds.
TEST_F(Scopes, RepeatedNameAcrossKindsIsRefused) {
    scope->add_fluent(at);
    auto same_name = mf.make_action("at", {}, false, {}, {}, {});
    EXPECT_EQ(error_text<RedefinitionError>([&] { scope->add_action(same_name); }),
              "RedefinitionError: Name 'at' already defined in this scope");
    // The refused action must leave no trace behind, while the name itself stays taken by the
    // fluent.
    EXPECT_FALSE(scope->has_action("at"));
    EXPECT_EQ(error_text<RedefinitionError>([&] { scope->add_user_type(mf.make_user_type("at")); }),
              "RedefinitionError: Name 'at' already defined in this scope");
    EXPECT_TRUE(scope->has_name("at"));
    EXPECT_FALSE(scope->has_name("speed"));
}

// Two requests for a set of robot clash because they have the same element type. The message
// prints that element as its full declaration.
TEST_F(Scopes, SetTypesAreKeyedByUserElementType) {
    scope->add_set_type(mf.make_set_type(robot));
    EXPECT_TRUE(scope->has_set_type(robot));
    EXPECT_EQ(error_text<RedefinitionError>([&] { scope->add_set_type(mf.make_set_type(robot)); }),
              "RedefinitionError: Set type 'set(type robot;)' already defined in this scope");
}

TEST_F(Scopes, SetTypeOverANonUserElementIsAnInternalError) {
    EXPECT_EQ(error_text<InternalError>([&] { scope->add_set_type(mf.make_set_type(boolean)); }),
              "InternalError: A set type of a scope needs a user element type, found: set(boolean)");
    // The element type has to be checked before anything is stored, so the refusal leaves the
    // scope empty.
    EXPECT_TRUE(scope->set_types.empty());
}

// The nodes are added with the later one first, yet they print in the order they were made. Adding
// a node twice is no error here, unlike a repeated name in a type scope; the second is simply
// dropped.
TEST_F(Scopes, ExpressionsAreUniqueAndWalkedInNodeOrder) {
    auto early = ef.make_boolean_constant(true);
    auto late = ef.make_not(early);
    auto es = std::make_shared<model::ExpressionScope>(env);
    es->add_expression(late);
    es->add_expression(early);
    es->add_expression(late);
    EXPECT_EQ(es->expressions.size(), 2u);
    std::ostringstream expected;
    expected << print_expression(early) << ";\n" << print_expression(late) << ";\n";
    EXPECT_EQ(text(es), expected.str());
    EXPECT_EQ(text(std::make_shared<model::ExpressionScope>(env)), "");
}

// The same scope is printed after each addition. An empty line appears between two sections that
// both have content, so the constant alone ends in a single line break and gains the gap once a
// fluent follows.
TEST_F(Scopes, DeclarationTextSeparatesNonEmptySections) {
    EXPECT_EQ(text(scope), "");
    auto flag = mf.make_constant("flag", boolean, {}, {}, {});
    scope->add_constant(flag);
    EXPECT_EQ(text(scope), "constant boolean flag;\n");
    scope->add_fluent(at);
    EXPECT_EQ(text(scope), "constant boolean flag;\n\nfluent boolean at(robot r);\n");
    scope->add_user_type(robot);
    scope->add_action(mf.make_action("wait", {}, false, {}, {}, {}));
    EXPECT_EQ(text(scope),
              "constant boolean flag;\n\nfluent boolean at(robot r);\n\ntype robot;\n\naction wait() {\n};\n");
}

// Also shows that actions print sorted by name: b is added first but a comes out first.
TEST_F(Scopes, OnlyActionsPrintWithoutLeadingEmptyLine) {
    scope->add_action(mf.make_action("b", {}, false, {}, {}, {}));
    scope->add_action(mf.make_action("a", {}, false, {}, {}, {}));
    EXPECT_EQ(text(scope), "action a() {\n};\naction b() {\n};\n");
}

TEST_F(Scopes, SetsAreFoundInDeclarationsOnly) {
    scope->add_set_type(mf.make_set_type(robot));
    // Having a set type registered is not enough; the answer changes when a constant of that type
    // is declared.
    EXPECT_FALSE(scope->has_sets());
    scope->add_constant(mf.make_constant("team", mf.make_set_type(robot), {}, {}, {}));
    EXPECT_TRUE(scope->has_sets());
}

TEST_F(Scopes, GroundnessCanIgnoreFluentsAndConstants) {
    scope->add_fluent(at);
    // The parameter of at makes the scope not ground, and the argument true leaves fluents and
    // constants out of the question.
    EXPECT_TRUE(scope->is_ground(true));
    EXPECT_FALSE(scope->is_ground(false));
    auto nested = mf.make_user_type("nested");
    // An action with a parameter counts even when fluents and constants are ignored, and it is
    // found although it sits inside a nested type.
    nested->add_action(mf.make_action("go", {"nested"}, false, {param("x", robot)}, {}, {}));
    scope->add_user_type(nested);
    EXPECT_FALSE(scope->is_ground(true));
}

TEST_F(Scopes, QueriesDescendIntoNestedUserTypes) {
    auto nested = mf.make_user_type("nested");
    // The type joins the scope while still empty and receives its actions later, so each query has
    // to look at its present content; an answer fixed at this point would be wrong below.
    scope->add_user_type(nested);
    EXPECT_FALSE(scope->has_intermediate_effects());
    EXPECT_FALSE(scope->has_processes());
    auto uncertain = ef.make_in_assign(ef.make_duration_anchor(),
                                       ef.make_closed_interval(ef.make_integer_constant(1), ef.make_integer_constant(2)));
    nested->add_action(mf.make_action("slow", {"nested"}, false, {}, {uncertain}, {}));
    // An uncertain duration of 1 to 2 makes time uncertain, but it is not an effect in the middle
    // of the action.
    EXPECT_TRUE(scope->has_temporal_uncertainty());
    EXPECT_FALSE(scope->has_intermediate_effects());
    // The assignment happens at start + 1, which is neither the start nor the end, and so it
    // counts as intermediate.
    auto mid = ef.make_temporal_expression(
        ef.make_point_interval(ef.make_plus(ef.make_start_anchor(), ef.make_integer_constant(1))),
        ef.make_assign(ef.make_fluent_reference(at, {ef.make_instance_reference(r1)}), ef.make_boolean_constant(true)));
    nested->add_action(mf.make_action("mid", {"nested"}, false, {}, {mid}, {}));
    EXPECT_TRUE(scope->has_intermediate_effects());
    nested->add_action(mf.make_action("flow", {"nested"}, true, {}, {}, {}));
    EXPECT_TRUE(scope->has_processes());
}


// Types print sorted by name, last before outer and empty before inner, although they were added
// the other way round. A type without content ends in a semicolon; one with content opens a block.
// The value of a constant for an instance follows the block of the type that declares it.
TEST_F(Scopes, NestedTypesPrintInsideTheirOwners) {
    auto outer = mf.make_user_type("outer");
    auto empty = mf.make_user_type("empty");
    auto inner = mf.make_user_type("inner");
    auto last = mf.make_user_type("last");
    auto o1 = mf.make_instance("o1", inner);
    auto load_value = std::make_shared<model::FunctionValueImpl>(ef.make_integer_constant(2));
    inner->add_constant(mf.make_constant("load", integer_type, {"outer", "inner"}, {}, {{"o1", load_value}}));
    inner->add_action(mf.make_action("lift", {"outer", "inner"}, false, {}, {}, {}));
    outer->add_fluent(mf.make_fluent("busy", boolean, {"outer"}, {}));
    outer->add_user_type(inner);
    outer->add_user_type(empty);
    outer->add_action(mf.make_action("go", {"outer"}, false, {}, {}, {}));
    scope->add_user_type(outer);
    scope->add_user_type(last);
    EXPECT_EQ(text(scope),
              "type last;\n"
              "type outer with {\n"
              "fluent boolean busy;\n"
              "\n"
              "type empty;\n"
              "type inner with {\n"
              "constant integer load;\n"
              "\n"
              "action lift() {\n"
              "};\n"
              "};\n"
              "o1.load := 2;\n"
              "\n"
              "\n"
              "action go() {\n"
              "};\n"
              "};\n");
    // Printed alone, inner gives the same text as inside its owner, including the value after its
    // block.
    EXPECT_EQ(text(inner), "type inner with {\nconstant integer load;\n\naction lift() {\n};\n};\no1.load := 2;\n");
}

TEST_F(Scopes, ATypeNestedInsideItselfEndsEveryWalk) {
    auto outer = mf.make_user_type("outer");
    auto inner = mf.make_user_type("inner");
    outer->add_user_type(inner);
    // The adders refuse the cycle; the walks must end on one all the same.
    inner->user_types.emplace("outer", outer);
    scope->add_user_type(outer);
    // This query simply ends with false, whereas printing and the bare walk report the cycle.
    EXPECT_FALSE(scope->has_processes());
    EXPECT_EQ(error_text<InternalError>([&] { text(scope); }),
              "InternalError: A user type is nested inside itself: outer");
    // No work is handed to the walk, so it is the walk itself that notices the cycle.
    EXPECT_EQ(error_text<InternalError>([&] { model::walk_nested_user_types(*scope, {}); }),
              "InternalError: A user type is nested inside itself: outer");
    inner->user_types.clear();  // the cycle would keep both types alive
}

// Every walk over nested types keeps its own stack: a nesting as deep as
// this one overflows the call stack of a recursive walk under the sanitizers.
TEST_F(Scopes, DeeplyNestedTypesArePrintedQueriedAndReleased) {
    const int depth = 20000;
    std::vector<std::shared_ptr<model::UserTypeImpl>> types;
    std::string opening, closing;
    for (int i = 0; i < depth; ++i) {
        types.push_back(mf.make_user_type("T" + std::to_string(i)));
        // Hangs each type in the one before it, which makes a single chain from T0 down to the
        // last.
        if (i > 0) types[i - 1]->add_user_type(types[i]);
        // The last type holds nothing and ends in a semicolon, so there is one closing brace fewer
        // than types. A depth of 3 gives two opened blocks, then "type T2;", then two closings.
        opening += "type T" + std::to_string(i) + (i + 1 < depth ? " with {\n" : ";\n");
        if (i + 1 < depth) closing += "};\n";
    }
    scope->add_user_type(types.front());
    EXPECT_TRUE(same_long_text(text(scope), opening + closing));

    EXPECT_FALSE(scope->has_processes());
    EXPECT_TRUE(scope->is_ground(false));
    EXPECT_FALSE(types.front()->has_forall());
    // One action at the very bottom changes two answers: it is a process, and its parameter makes
    // the nesting not ground.
    types.back()->add_action(mf.make_action("flow", {}, true, {param("x", robot)}, {}, {}));
    EXPECT_TRUE(scope->has_processes());
    EXPECT_FALSE(scope->is_ground(true));

    // The vector holds a reference to each type and would keep them alive one by one. It has to go
    // first, so that the release below runs down the whole chain.
    types.clear();
    scope.reset();  // releases the whole nesting
}

// A scope kept in static storage is released after the thread's own
// objects are gone; releasing its types must not use anything of the thread.
// (The sanitizers report a use after free at exit otherwise.)
TEST(ScopesAtExit, AScopeInStaticStorageIsReleasedAfterTheThreadEnds) {
    // Declared before kept and therefore destroyed after it, so the environment is still there
    // when the scope is released. A plain TEST is used because a fixture's environment would end
    // with the test.
    static Environment env;
    static std::shared_ptr<model::TypeScope> kept;
    model::ModelFactory& mf = *env.model_factory;
    {
        // A release during the run sets up whatever the release uses.
        model::TypeScope scope(env);
        scope.add_user_type(mf.make_user_type("first"));
    }
    kept = std::make_shared<model::TypeScope>(env);
    kept->add_user_type(mf.make_user_type("outer"));
    // Adds a set type beside the user type, so that the release at exit goes through both kinds of
    // entry.
    kept->add_set_type(mf.make_set_type(mf.make_user_type("element")));
}

}  // namespace
}  // namespace ruvel::testing
