// Applying compilers by name, and the front end's transform action with them.
#include "compilers/transformer_factory.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/anml_transform.h"
#include "compilers/basic_transformer.h"
#include "compilers/compiler_fixture.h"

namespace ruvel::testing {
namespace {

namespace fs = std::filesystem;

// The value assigned to visited is the fluent ok, not a constant, which is what
// free-var-params-compiler replaces with an added parameter. Location has two instances, so a
// grounder makes two actions, look_0 for base and look_1 for hill. The expected texts below depend
// on both facts.
const char* const kLook =
    "type Location;\n"
    "instance Location base, hill;\n"
    "fluent boolean visited(Location l);\n"
    "fluent boolean near(Location l);\n"
    "fluent boolean ok;\n"
    "action look(Location l) {\n"
    "    [start] near(l);\n"
    "    [end] visited(l) := ok;\n"
    "};\n"
    "goal [end] visited(hill);\n";

// Shared by the expected texts of all four cases, because grounding keeps the type declaration.
const char* const kTail = "\ntype Location;\n\n";
// Fits only the cases that keep visited(Location l). After full-grounder the goal reads visited_1,
// so those cases spell out their own ending.
const char* const kInstancesAndGoal = "\ninstance Location base;\ninstance Location hill;\n\n[end] visited(hill);\n";

// Gives each test a real input file on disk, since transform_anml takes paths, and captures both
// output streams for comparison.
class TransformActionTest : public CompilerFixture {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time from sharing, and then
        // deleting, one directory.
        dir = fs::temp_directory_path() / ("ruvel_compilers_transform_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        input = (dir / "look.anml").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it.
        std::ofstream(input) << kLook;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Returns the exit code of the transform action. Both streams are emptied first, so a test
    // that calls this repeatedly sees only the latest run. Other settings in env stay as they are,
    // so a test sets them before calling.
    int run(const std::vector<std::string>& transformers) {
        env.configuration.set_value("transformer", transformers);
        out.str("");
        err.str("");
        return transform_anml(env, {input}, out, err);
    }

    fs::path dir;
    std::string input;
    std::ostringstream out, err;
};

TEST_F(TransformActionTest, NamedCompilersAreAppliedInOrderAndPrinted) {
    struct Case {
        std::vector<std::string> transformers;
        std::string expected;
    };
    // The last case shows that order counts: the first compiler adds the boolean _p0, then
    // grounding covers two locations times two values, giving four actions. The location changes
    // fastest and true comes before false, so look_2 is base with false.
    const std::vector<Case> cases = {
        {{"action-grounder"},
         std::string("fluent boolean near(Location l);\nfluent boolean ok;\nfluent boolean visited(Location l);\n") +
             kTail +
             "action look_0() {\n[start] near(base);\n[end] (visited(base) := ok);\n};\n"
             "action look_1() {\n[start] near(hill);\n[end] (visited(hill) := ok);\n};\n" +
             kInstancesAndGoal},
        {{"full-grounder"},
         std::string("fluent boolean near_0;\nfluent boolean near_1;\nfluent boolean ok;\nfluent boolean visited_0;\n"
                     "fluent boolean visited_1;\n") +
             kTail +
             "action look_0() {\n[start] near_0;\n[end] (visited_0 := ok);\n};\n"
             "action look_1() {\n[start] near_1;\n[end] (visited_1 := ok);\n};\n"
             "\ninstance Location base;\ninstance Location hill;\n\n[end] visited_1;\n"},
        {{"free-var-params-compiler"},
         std::string("fluent boolean near(Location l);\nfluent boolean ok;\nfluent boolean visited(Location l);\n") +
             kTail + "action look(Location l, boolean _p0) {\n[end] (ok == _p0);\n[start] near(l);\n[end] (visited(l) := _p0);\n};\n" +
             kInstancesAndGoal},
        {{"free-var-params-compiler", "full-grounder"},
         std::string("fluent boolean near_0;\nfluent boolean near_1;\nfluent boolean ok;\nfluent boolean visited_0;\n"
                     "fluent boolean visited_1;\n") +
             kTail +
             "action look_0() {\n[end] (ok == true);\n[start] near_0;\n[end] (visited_0 := true);\n};\n"
             "action look_1() {\n[end] (ok == true);\n[start] near_1;\n[end] (visited_1 := true);\n};\n"
             "action look_2() {\n[start] near_0;\n[end] (ok == false);\n[end] (visited_0 := false);\n};\n"
             "action look_3() {\n[start] near_1;\n[end] (ok == false);\n[end] (visited_1 := false);\n};\n"
             "\ninstance Location base;\ninstance Location hill;\n\n[end] visited_1;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transformers.back());
        EXPECT_EQ(run(c.transformers), 0);
        EXPECT_EQ(sorted_action_lines(out.str()), sorted_action_lines(c.expected));
        EXPECT_EQ(err.str(), "");
    }
}

// The unknown name stands between two known ones, and still nothing is printed: a list is refused
// as a whole, with exit code 2.
TEST_F(TransformActionTest, ATransformerWithoutCompilerIsRefusedByName) {
    EXPECT_EQ(run({"action-grounder", "no-such-compiler", "full-grounder"}), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "ruvel: transform: transformer 'no-such-compiler' is not available yet\n");
}

// With output set, the text goes to that file and the out stream stays empty.
TEST_F(TransformActionTest, TheResultCanBeWrittenToTheOutputFile) {
    const std::string output = (dir / "ground.anml").string();
    env.configuration.set_value("output", output);
    EXPECT_EQ(run({"action-grounder"}), 0);
    EXPECT_EQ(out.str(), "");
    std::ifstream in(output);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("action look_1() {\n[start] near(hill);\n"), std::string::npos);
}

TEST_F(TransformActionTest, ChainsKeepTheirCompilersForMappingBack) {
    auto b = param("b", boolean);
    auto a = action("a", {b}, {});
    auto p = problem({{a}});
    std::vector<std::shared_ptr<model::BasicTransformer>> chain;
    // The chain receives the transformers in the order they were applied, so its first entry holds
    // the input problem and its last the result.
    auto result = model::apply_transformers(env, {"free-var-params-compiler", "action-grounder"}, p, &chain);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0]->get_input_problem(), p);
    EXPECT_EQ(chain[1]->get_result_problem(), result);
    auto plan = std::make_shared<TimeTriggeredPlan>(env);
    // a_1 is ground, so its step takes an empty parameter list.
    plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), result->actions.at("a_1"), std::vector<Node*>{},
                                                       nullptr, nullptr));
    std::shared_ptr<Plan> back = plan;
    // Mapping back runs from the last transformer to the first, because each one understands only
    // plans over the problem it produced itself.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) back = (*it)->map_back(back);
    const auto& step = std::dynamic_pointer_cast<TimeTriggeredPlan>(back)->steps().begin()->second.front();
    // Compares pointers: the step must refer to the very action object of the input, not to an
    // equal one. Its parameter is false because a_0 took true.
    EXPECT_EQ(step->action(), a);
    EXPECT_EQ(names(step->parameters()), "false");

    // An unknown name is answered in three ways: false here, a null pointer from make_transformer,
    // and an exception from apply_transformers.
    EXPECT_FALSE(model::is_transformer_available("no-such-compiler"));
    for (const char* name : {"action-grounder", "full-grounder", "free-var-params-compiler",
                             "empty-conditions-compiler", "partial-order-compiler"}) {
        EXPECT_TRUE(model::is_transformer_available(name)) << name;
        EXPECT_NE(model::make_transformer(name, p, env), nullptr) << name;
    }
    EXPECT_EQ(model::make_transformer("no-such-compiler", p, env), nullptr);
    EXPECT_EQ(error_text([&] { model::apply_transformers(env, {"no-such-compiler"}, p); }),
              "InternalError: Transformer 'no-such-compiler' is not available");
    // An empty list hands back the same problem object.
    EXPECT_EQ(model::apply_transformers(env, {}, p), p);
}

TEST_F(TransformActionTest, GroundersPruneUnlessDisabled) {
    auto k = param("k", int_range(0, 1));
    // For k = 0 the start condition is 0 > 0, which can never hold, while k = 1 satisfies it.
    // Pruning therefore leaves one action of two.
    auto p = problem({{action("a", {k}, {at_start(ef.make_gt(pref(k), i(0)))})}});
    EXPECT_EQ(model::apply_transformers(env, {"action-grounder"}, p)->actions.size(), 1u);
    env.configuration.set_value("disable-prune-actions", true);
    EXPECT_EQ(model::apply_transformers(env, {"action-grounder"}, p)->actions.size(), 2u);
}

}  // namespace
}  // namespace ruvel::testing
