// Whether every planner variant warns of an action that never runs, in the
// same words: the agreement tables check answers and plans, this checks the
// warning that tells why an action was left out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {

// Runs `problem` through every variant of planner_variants() and expects
// `warning` among the warnings of each, whatever its answer.
inline void expect_warning_from_every_planner(const std::string& problem, const std::string& warning) {
    for (const auto& variant : planner_variants()) {
        SCOPED_TRACE(std::string("planner: ") + variant.name);
        Environment env;
        env.configuration.set_value("rational-precision", true);
        env.configuration.set_value("smt-max-horizon", 6L);
        variant.configure(env.configuration);
        auto read = parse_anml(env, problem);
        try {
            variant.solve(env, read);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
        const auto& given = env.warnings.warnings();
        EXPECT_NE(std::find(given.begin(), given.end(), warning), given.end())
            << "expected: " << warning << "\nfirst given: " << (given.empty() ? "none" : given.front());
    }
}

}  // namespace ruvel::testing
