// The generator of the generated agreement check: what a seed gives, without
// running any planner.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "planners/generated_module_problems.h"
#include "planners/generated_pddl_problems.h"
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

// The other generators: every feature a few seeds make, and a planted plan
// meant valid, or invalid where the problem has a goal no plan meets.
TEST(GeneratedProblems, TheModulesAndThePddlMapMakeEveryFeature) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> wanted = {
        {"module",
         {"integer parameters and fluents with integer arguments", "nested forall conditions and effects",
          "object-valued fluents and fluent arguments that read fluents", "set fluents",
          "several effects on one numeric fluent in one step", "durations read from fluents", "instantaneous actions",
          "end-relative timings", "open and half-open windows", "effect values reading fluents",
          "member actions with parameters", "constants with a (*) default", "timed effects through constant objects",
          "timed effects through fluent arguments", "multiple inheritance", "goals with implies",
          "effects of the problem at its end", "maximize metrics", "uncertain runs too short for their statements",
          "no plan"}},
        {"PDDL",
         {"durations from functions", "duration inequalities", "domain constants", "conditional effects",
          "conditional toggle", "either parameters", "timed initial literals", "numeric goals", "goals with or",
          "no plan"}},
    };
    for (const auto& [family, features] : wanted) {
        std::set<std::string> made;
        for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
            const GeneratedProblem p = family == "PDDL" ? generate_pddl_problem(seed) : generate_module_problem(seed);
            made.insert(p.features.begin(), p.features.end());
            ASSERT_FALSE(p.planted_plans.empty()) << family << " seed " << seed;
            const Meant first = p.planted_plans.front().meant;
            const bool none = p.features.count("no plan") != 0 ||
                              p.features.count("effects of the problem at its end") != 0 ||
                              p.features.count("uncertain runs too short for their statements") != 0;
            EXPECT_EQ(first, none ? Meant::Invalid : Meant::Valid)
                << family << " seed " << seed;
        }
        for (const auto& feature : features)
            EXPECT_EQ(made.count(feature), 1u) << "no " << family << " seed of 1.." << kSeeds << " makes " << feature;
    }
}

}  // namespace
}  // namespace ruvel::testing::generated
