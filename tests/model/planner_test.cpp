#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/environment.h"
#include "model/planner.h"

namespace ruvel {
namespace {

// The planner only holds problems and compilers through shared references;
// aliasing pointers over a counted owner let the test watch those counts
// without building real problems.
template <typename T>
std::shared_ptr<T> counted(const std::shared_ptr<int>& owner) {
    return std::shared_ptr<T>(owner, nullptr);
}

class FakePlanner : public Planner {
public:
    FakePlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> p,
                const std::vector<std::shared_ptr<model::ProblemInstanceImpl>>& results,
                const std::vector<std::shared_ptr<model::BasicTransformer>>& compilers)
        : Planner(env, std::move(p)) {
        // What a derived planner does for each compiler it applies.
        for (std::size_t i = 0; i < compilers.size(); ++i) {
            problem = results[i];
            transformers.push_back(compilers[i]);
        }
    }
    std::string name() const override { return "fake"; }
    std::shared_ptr<Plan> solve() override { return nullptr; }
};

TEST(Planner, DestructionReleasesExactlyTheReferencesTaken) {
    Environment env;
    auto problem_owner = std::make_shared<int>(0);
    auto problem = counted<model::ProblemInstanceImpl>(problem_owner);
    {
        FakePlanner planner(env, problem, {}, {});
        EXPECT_EQ(problem_owner.use_count(), 3);  // owner, `problem`, the planner
        EXPECT_EQ(planner.problem, problem);
        EXPECT_TRUE(planner.transformers.empty());
        EXPECT_EQ(planner.solve(), nullptr);
        EXPECT_EQ(&planner.env(), &env);
    }
    EXPECT_EQ(problem_owner.use_count(), 2);
}

TEST(Planner, AppliedCompilersAreKeptInOrderAndReleased) {
    Environment env;
    auto problem_owner = std::make_shared<int>(0);
    std::vector<std::shared_ptr<int>> owners = {std::make_shared<int>(1), std::make_shared<int>(2)};
    std::vector<std::shared_ptr<int>> result_owners = {std::make_shared<int>(3), std::make_shared<int>(4)};
    std::weak_ptr<int> first_compiler = owners[0];
    {
        std::vector<std::shared_ptr<model::BasicTransformer>> compilers;
        std::vector<std::shared_ptr<model::ProblemInstanceImpl>> results;
        for (std::size_t i = 0; i < 2; ++i) {
            compilers.push_back(counted<model::BasicTransformer>(owners[i]));
            results.push_back(counted<model::ProblemInstanceImpl>(result_owners[i]));
        }
        FakePlanner planner(env, counted<model::ProblemInstanceImpl>(problem_owner), results, compilers);
        compilers.clear();
        results.clear();
        ASSERT_EQ(planner.transformers.size(), 2u);
        EXPECT_EQ(planner.problem.use_count(), result_owners[1].use_count());  // last result
        EXPECT_EQ(problem_owner.use_count(), 1);  // the caller's problem was replaced
        owners.erase(owners.begin());              // the planner is now the only holder
        EXPECT_FALSE(first_compiler.expired());
    }
    EXPECT_TRUE(first_compiler.expired());
    EXPECT_EQ(owners[0].use_count(), 1);
    EXPECT_EQ(result_owners[1].use_count(), 1);
}

}  // namespace
}  // namespace ruvel
