// Compilers on expressions far deeper than the call stack could follow: the
// walks over expressions keep their own stacks, so the depth of an input is
// bounded by memory only.
#include "compilers/basic_transformer.h"
#include "compilers/compiler_fixture.h"
#include "compilers/transformer_factory.h"

namespace ruvel::testing {
namespace {

class DeepExpressionTest : public CompilerFixture {
protected:
    // p, wrapped `levels` times in "not (not x and true)": 30,000 levels
    // give 60,000 nested nodes, true whenever p is.
    Node* deep(std::shared_ptr<FluentImpl> p, int levels) {
        Node* e = ref(p);
        for (int k = 0; k < levels; ++k) e = ef.make_not(ef.make_and(ef.make_not(e), t()));
        return e;
    }
};

TEST_F(DeepExpressionTest, EveryCompilerTakesADeepConditionAndGoal) {
    auto p = fluent("p", boolean);
    auto q = fluent("q", boolean);
    Node* condition = deep(p, 30000);
    auto a = action("a", {}, {ef.make_assign(ef.make_duration_anchor(), i(2)), at_start(condition),
                              at_end(ef.make_assign(ref(q), t()))});
    auto input = problem({{a}, {p, q}, {}, {}, {}, {at_start(ef.make_assign(ref(p), t())), at_end(condition)}});
    for (const char* name : {"action-grounder", "full-grounder", "empty-conditions-compiler", "partial-order-compiler",
                             "free-var-params-compiler", "set-compiler", "usertype-fluents-compiler", "flattener",
                             "forall-compiler", "temporal-uncertainty-compiler", "contains-compiler",
                             "intermediate-effects-compiler"}) {
        SCOPED_TRACE(name);
        auto compiler = model::make_transformer(name, input, env);
        ASSERT_TRUE(compiler);
        EXPECT_TRUE(compiler->get_result_problem());
    }
}

}  // namespace
}  // namespace ruvel::testing
