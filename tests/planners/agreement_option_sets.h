// The forward planner with the search options users combine, beyond those of
// planner_variants(): a case runs through every planner and then through the
// forward planner with each option set, which must give the case's answer
// for "ftp" and plans the validator and the replay accept.
#pragma once

#include <string>
#include <vector>

#include "planners/agreement_fixture.h"
#include "planners/read_back.h"

namespace ruvel::testing {

struct OptionSet {
    const char* name;
    // Boolean options set to true.
    std::vector<const char*> flags;
    std::vector<std::string> heuristics = {};
    double weight = -1;
};

// The combinations docs/limits.md names, and blind search.
inline const std::vector<OptionSet>& ftp_option_sets() {
    static const std::vector<OptionSet> sets = {
        {"-d -k", {"ftp-deordering", "weak-equality"}},
        {"-r -k", {"ftp-deordering-plan", "weak-equality"}},
        {"-d -r", {"ftp-deordering", "ftp-deordering-plan"}},
        {"-d -s", {"ftp-deordering", "simultaneity"}},
        {"-d -s -k -B hff -w 0.8", {"ftp-deordering", "simultaneity", "weak-equality"}, {"hff"}, 0.8},
        {"-B blind", {}, {"blind"}},
        {"-d -B blind", {"ftp-deordering"}, {"blind"}},
    };
    return sets;
}

// Sets the option set's flags, heuristics and weight in ENV, with exact times.
inline void configure_exact_ftp(Environment& env, const OptionSet& options) {
    env.configuration.set_value("rational-precision", true);
    for (const char* flag : options.flags) env.configuration.set_value(flag, true);
    if (!options.heuristics.empty()) env.configuration.set_value("ftp-heuristic", options.heuristics);
    if (options.weight >= 0) env.configuration.set_value("weight", options.weight);
}

inline void expect_agreement_with_options(const AgreementCase& c,
                                          const std::vector<OptionSet>& option_sets = ftp_option_sets()) {
    expect_agreement(c);
    SCOPED_TRACE(std::string("case: ") + c.name);
    const Answer want = expectation_for(c, "ftp").answer;
    for (const OptionSet& options : option_sets) {
        SCOPED_TRACE(std::string("ftp ") + options.name);
        Environment env;
        configure_exact_ftp(env, options);
        auto problem = parse_anml(env, c.problem);
        auto plan = tp::ftp::FtpPlanner(env, problem, nullptr).solve();
        EXPECT_EQ(answer_name(plan ? Answer::Plan : Answer::NoPlan), std::string(answer_name(want)));
        if (plan) check_plan(env, problem, as_time_triggered(plan), true);
    }
}

// The case with every option set, then printed as ANML and read back.
inline void expect_agreement_in_every_form(const AgreementCase& c) {
    expect_agreement_with_options(c);
    SCOPED_TRACE("printed as ANML and read back");
    expect_agreement(c, planner_variants(), anml_read_back);
}

}  // namespace ruvel::testing
