#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "compiler_fixture.h"
#include "compilers/flattener.h"
#include "compilers/forall_compiler.h"
#include "compilers/instantiation_walker.h"
#include "model/function_value.h"
#include "parsers/anmlparser.h"

namespace ruvel::testing {
namespace {

using model::Flattener;
using model::InstantiateWalker;

class FlattenerTest : public CompilerFixture {
protected:
    std::shared_ptr<ProblemInstanceImpl> parse(const std::string& source) {
        AnmlParser parser(env);
        std::istringstream in(source);
        return parser.parse(in);
    }
    std::shared_ptr<ProblemInstanceImpl> parse_example(const std::string& name) {
        std::ifstream in(std::string(RUVEL_SOURCE_DIR) + "/examples/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return parse(text.str());
    }
    static std::string problem_text(const std::shared_ptr<ProblemInstanceImpl>& p) { return text(p); }
    static std::vector<std::string> statements(const model::ExpressionScope& scope) {
        std::vector<std::string> out;
        for (Node* e : scope.expressions) out.push_back(text(e));
        return out;
    }
    // The value of a constant for the given arguments.
    static std::string value_of(const std::shared_ptr<ConstantImpl>& c, const std::vector<Node*>& args) {
        auto v = c->value();
        return v ? text(v->assignment(args)) : "<no value>";
    }
};

// ---------------------------------------------------------------------------
// Instantiation walker

class InstantiateWalkerTest : public CompilerFixture {
protected:
    InstantiateWalkerTest() {
        robot = user_type("Robot");
        r1 = instance("r1", robot);
        f = mf.make_fluent("f", boolean, {"Robot"}, {param("x", int_range(0, 3))});
        lifted_f = fluent("_Robot_f", boolean, {param("object", robot), param("x", int_range(0, 3))});
        k = mf.make_constant("k", int_range(0, 3), {"Robot"}, {}, {});
        lifted_k = constant("_Robot_k", int_range(0, 3), {param("object", robot)}, nullptr);
        g = fluent("g", boolean, {param("y", boolean)});
        fluents[f] = lifted_f;
        constants[k] = lifted_k;
    }
    std::shared_ptr<UserTypeImpl> robot;
    std::shared_ptr<InstanceImpl> r1;
    std::shared_ptr<FluentImpl> f, lifted_f, g;
    std::shared_ptr<ConstantImpl> k, lifted_k;
    InstantiateWalker::FluentsMap fluents;
    InstantiateWalker::ConstantsMap constants;
};

TEST_F(InstantiateWalkerTest, RewritesScopingsAndReferencesWithoutObject) {
    auto p = param("p", robot);
    Node* object = pref(p);
    struct Case {
        const char* name;
        Node* input;
        Node* object_node;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"member through an instance", ef.make_scoping(oref(r1), ref(f, {i(2)})), nullptr, "_Robot_f(r1, 2)"},
        {"member through a parameter", ef.make_scoping(object, ref(f, {i(1)})), nullptr, "_Robot_f(p, 1)"},
        {"constant member", ef.make_scoping(oref(r1), cref(k)), nullptr, "_Robot_k(r1)"},
        {"scoping inside a top-level fluent", ref(g, {ef.make_scoping(oref(r1), ref(f, {i(0)}))}), nullptr,
         "g(_Robot_f(r1, 0))"},
        {"member without object and no object node", ref(f, {i(1)}), nullptr, "f(1)"},
        {"member without object gets the object node", ef.make_and(ref(f, {i(1)}), cref(k)), object,
         "(_Robot_f(p, 1) and _Robot_k(p))"},
        {"top-level fluent keeps its own arguments", ref(g, {t()}), object, "g(true)"},
        {"scoping ignores the object node", ef.make_scoping(oref(r1), ref(f, {i(3)})), object, "_Robot_f(r1, 3)"},
    };
    for (const auto& c : cases) {
        InstantiateWalker walker(env, fluents, constants, c.object_node);
        EXPECT_EQ(text(walker(c.input)), c.expected) << c.name;
    }
}

TEST_F(InstantiateWalkerTest, ScopingOfScopingPassesTheInnerMemberAsObject) {
    auto arm = user_type("Arm");
    auto hand = mf.make_fluent("hand", arm, {"Robot"}, {});
    auto lifted_hand = fluent("_Robot_hand", arm, {param("object", robot)});
    auto grip = mf.make_fluent("grip", boolean, {"Arm"}, {});
    auto lifted_grip = fluent("_Arm_grip", boolean, {param("object", arm)});
    fluents[hand] = lifted_hand;
    fluents[grip] = lifted_grip;
    InstantiateWalker walker(env, fluents, constants, nullptr);
    Node* e = ef.make_scoping(ef.make_scoping(oref(r1), ref(hand)), ref(grip));
    EXPECT_EQ(text(walker(e)), "_Arm_grip(_Robot_hand(r1))");
}

TEST_F(InstantiateWalkerTest, SharedSubexpressionIsRewrittenOnce) {
    InstantiateWalker walker(env, fluents, constants, nullptr);
    Node* shared = ef.make_scoping(oref(r1), ref(f, {i(1)}));
    Node* a = walker(ef.make_not(shared));
    Node* b = walker(ef.make_and(shared, t()));
    EXPECT_EQ(a->child(0), b->child(0));
}

TEST_F(InstantiateWalkerTest, RefusesBadScopings) {
    struct Case {
        const char* name;
        Node* input;
        std::string expected;
    };
    auto r2 = instance("r2", robot);
    const std::vector<Case> cases = {
        {"instance on the right", ef.make_scoping(oref(r1), oref(r2)),
         "InternalError: Invalid right-hand side in scoping: r1.r2"},
        {"scoping on the right", ef.make_scoping(oref(r1), ef.make_scoping(oref(r2), ref(f, {i(1)}))),
         "InternalError: Invalid right-hand side in scoping: r1.r2.f(1)"},
        {"member never lifted", ef.make_scoping(oref(r1), ref(g, {t()})),
         "InternalError: Found a scoping to a member that was not lifted: r1.g(true)"},
    };
    for (const auto& c : cases) {
        InstantiateWalker walker(env, fluents, constants, nullptr);
        EXPECT_EQ(error_text([&] { walker(c.input); }), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace ruvel::testing
