/*
 * Runs small expressions through two expression walkers and compares the printed result, the
 * returned node or the error text. One walker swaps applications such as at(r1) for the ground
 * symbols listed in two tables; the other returns its input or raises an error for a constant
 * whose arguments are all values. The fixture fills both tables before each test, and the tests
 * build their own walkers from the shared environment. Expected strings therefore depend on
 * exactly which entries the fixture adds.
 */
#include "compilers/grounding_substituters.h"

#include "compilers/compiler_fixture.h"

namespace ruvel::testing {
namespace {

using model::ConstantChecker;
using model::FunApplySubstituter;
using model::GroundConstantTable;
using model::GroundFluentTable;

class GroundingSubstitutersTest : public CompilerFixture {
protected:
    GroundingSubstitutersTest() {
        robot = user_type("robot");
        r1 = instance("r1", robot);
        r2 = instance("r2", robot);
        at = fluent("at", boolean, {param("r", robot)});
        at_0 = fluent("at_0", boolean);
        dist = fluent("dist", integer_type(), {param("r", robot), param("x", integer_type())});
        dist_0 = fluent("dist_0", integer_type(), {param("x", integer_type())});
        level = fluent("level", integer_type(), {param("i", int_range(1, 3))});
        level_1 = fluent("level_1", integer_type());
        cap = constant("cap", integer_type(), {param("i", int_range(1, 3))}, nullptr);
        // The value 9 never shows up in the expected results: substitution stops at the symbol
        // cap_1, and the checker still reports cap_1 as having no value.
        cap_1 = constant("cap_1", integer_type(), {}, std::make_shared<model::FunctionValueImpl>(i(9)));
        fluents[{at, {oref(r1)}}] = at_0;
        // The key holds only the object argument. The integer x is not part of it, so dist_0 keeps
        // x as its own parameter and dist(r1, 5) becomes dist_0(5).
        fluents[{dist, {oref(r1)}}] = dist_0;
        fluents[{level, {i(2)}}] = level_1;
        // Only index 2 has an entry for level and cap. Tests use 7 as the missing index, so adding
        // entries here can change their outcome.
        constants[{cap, {i(2)}}] = cap_1;
    }

    std::shared_ptr<UserTypeImpl> robot;
    std::shared_ptr<InstanceImpl> r1, r2;
    std::shared_ptr<FluentImpl> at, at_0, dist, dist_0, level, level_1;
    std::shared_ptr<ConstantImpl> cap, cap_1;
    GroundFluentTable fluents;
    GroundConstantTable constants;
};

TEST_F(GroundingSubstitutersTest, FunApplyReplacesApplicationsWithKnownValues) {
    FunApplySubstituter fun_apply(env, fluents, constants, true);
    auto k = param("k", integer_type());
    struct Case {
        Node* input;
        const char* expected;
    };
    // Arguments are reduced before the lookup: level(1 + 1) is looked up as level(2) and gives
    // level_1. In cap(2, level(2)), the 2 selects cap_1 and the remaining argument is kept after
    // its own rewrite.
    const std::vector<Case> cases = {
        {ref(at, {oref(r1)}), "at_0"},
        {ef.make_not(ref(at, {oref(r1)})), "(not at_0)"},
        {ref(dist, {oref(r1), i(5)}), "dist_0(5)"},
        {ref(dist, {oref(r1), pref(k)}), "dist_0(k)"},
        {ref(level, {ef.make_plus(i(1), i(1))}), "level_1"},
        {cref(cap, {i(2)}), "cap_1"},
        // No ground symbol for these values: the fluent stays.
        {ref(at, {oref(r2)}), "at(r2)"},
        {ref(level, {i(7)}), "level(7)"},
        // Arguments-less references are never looked up.
        {ref(at_0), "at_0"},
        // Kept arguments are rewritten too, with or without a ground symbol
        // for the application that holds them.
        {ref(dist, {oref(r1), ref(level, {i(2)})}), "dist_0(level_1)"},
        {ref(dist, {oref(r2), ref(level, {i(2)})}), "dist(r2, level_1)"},
        {cref(cap, {i(2), ref(level, {i(2)})}), "cap_1(level_1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(fun_apply(c.input)), c.expected);
}

TEST_F(GroundingSubstitutersTest, FunApplyChangesNothingWhenFluentsAreNotGround) {
    FunApplySubstituter fun_apply(env, fluents, constants, false);
    // Compares node pointers, not text, so the very same node must come back. With the flag off,
    // even cap(7) and level(level_1) pass, though both raise errors when it is on.
    for (Node* e : {ref(at, {oref(r1)}), cref(cap, {i(7)}), ref(level, {ref(level_1)})}) EXPECT_EQ(fun_apply(e), e);
}

TEST_F(GroundingSubstitutersTest, FunApplyErrors) {
    FunApplySubstituter fun_apply(env, fluents, constants, true);
    // level_1 is a fluent, not a value, so no table key can be formed from it.
    EXPECT_EQ(error_text([&] { fun_apply(ref(level, {ref(level_1)})); }),
              "GroundingFailedError: To ground a functional apply its parameters must be constant");
    EXPECT_EQ(error_text([&] { fun_apply(cref(cap, {ref(level_1)})); }),
              "GroundingFailedError: To ground a functional apply its parameters must be constant");
    // A missing entry is treated differently by kind: cap(7) raises an error, while the fluent
    // application level(7) is left as it stands.
    EXPECT_EQ(error_text([&] { fun_apply(cref(cap, {i(7)})); }), "UndefinedConstantError: ");
    // The walker stays usable after an error.
    EXPECT_EQ(text(fun_apply(cref(cap, {i(2)}))), "cap_1");
}

TEST_F(GroundingSubstitutersTest, ConstantCheckerRefusesReferencesWhoseArgumentsAreValues) {
    auto k = param("k", int_range(1, 3));
    // A member constant of robot, read through its object.
    auto speed = mf.make_constant("speed", integer_type(), {"robot"}, {}, {});
    auto holder = fluent("holder", robot);
    struct Case {
        Node* input;
        const char* expected;
    };
    // One argument that is not a value, such as k or level_1, is enough to avoid the error. A
    // reference without arguments has none, so cap_1 and bare cap are refused.
    const std::vector<Case> cases = {
        {cref(cap, {pref(k)}), "no error"},
        {ef.make_plus(cref(cap, {ref(level_1)}), i(1)), "no error"},
        {cref(cap, {i(2)}), "UndefinedConstantError: No value for constant cap(2)"},
        {ef.make_not(ef.make_equals(cref(cap, {i(1)}), i(0))), "UndefinedConstantError: No value for constant cap(1)"},
        {cref(cap_1), "UndefinedConstantError: No value for constant cap_1"},
        {cref(cap), "UndefinedConstantError: No value for constant cap"},
        {ef.make_scoping(oref(r1), cref(speed)), "UndefinedConstantError: No value for constant r1.speed"},
        // The object is known only in a state: nothing to judge yet.
        {ef.make_scoping(ref(holder), cref(speed)), "no error"},
    };
    for (const Case& c : cases) {
        ConstantChecker checker(env);
        // The inner check runs only when the checker returns, and then requires the same node
        // back; a throw skips it and leaves the error text to compare.
        EXPECT_EQ(error_text([&] { EXPECT_EQ(checker(c.input), c.input); }), c.expected) << text(c.input);
    }
}

}  // namespace
}  // namespace ruvel::testing
