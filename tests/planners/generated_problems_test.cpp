// The generator of the generated agreement check: what a seed gives, without
// running any planner.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "planners/generated_problems.h"

namespace ruvel::testing::generated {
namespace {

constexpr std::uint64_t kSeeds = 400;

bool uses_a_pending_construct(const GeneratedProblem& p) {
    for (Construct c : p.used)
        if (constructs_pending_fixes().count(c) != 0) return true;
    return false;
}

// Turning the pending constructs on changes only the problems that use
// them, so that the fixed seeds keep what they were chosen for.
TEST(GeneratedProblems, PendingConstructsLeaveTheOtherProblemsAlone) {
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        const GeneratedProblem on = generate_problem(seed, all_constructs());
        if (uses_a_pending_construct(on)) continue;
        EXPECT_EQ(generate_problem(seed, constructs_without_pending_fixes()).anml, on.anml) << "seed " << seed;
    }
}

// Every construct is made by some seed, and every problem has a planted plan
// meant to be valid, or one meant to be invalid where it has a statement no
// plan meets.
TEST(GeneratedProblems, EveryConstructIsMadeAndEveryPlantedPlanSaysWhatItIsMeantToBe) {
    Constructs made;
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        const GeneratedProblem p = generate_problem(seed, all_constructs());
        made.insert(p.used.begin(), p.used.end());
        ASSERT_FALSE(p.planted_plans.empty()) << "seed " << seed;
        const Meant first = p.planted_plans.front().meant;
        if (p.used.count(Construct::Unsolvable) != 0)
            EXPECT_EQ(first, Meant::Invalid) << "seed " << seed << ":\n" << p.anml;
        else if (p.used.count(Construct::StartValuesBesideDeclaredValues) == 0 && first == Meant::Either)
            ADD_FAILURE() << "seed " << seed << ": the planted plan's verdict is left open:\n" << p.anml;
    }
    for (const auto& [construct, name] : construct_names())
        EXPECT_EQ(made.count(construct), 1u) << "no seed of 1.." << kSeeds << " makes " << name;
}

}  // namespace
}  // namespace ruvel::testing::generated
