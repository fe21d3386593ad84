// A time written as a chain of `+` and `-` from `start` or `end` is the
// anchor and the sum of its numbers in every planner, as validate and the
// writers read it. Each answer and each plan is checked as in
// agreement_fixture.h.
#include <string>

#include "planners/agreement_fixture.h"
#include "planners/agreement_warnings.h"

namespace ruvel::testing {
namespace {

// a (of duration DURATION) gives p at TIME; b needs p at its start.
std::string chain_problem(const std::string& duration, const std::string& time) {
    return "fluent boolean p := false;\nfluent boolean q := false;\nfluent boolean g := false;\n"
           "action a() { duration := " +
           duration + "; [" + time +
           "] p := true; [end] q := true; };\n"
           "action b() { duration := 1; [start] p; [end] g := true; };\n"
           "goal [end] g and q;\n";
}

TEST(TimeChainsAgreement, AChainFromAnAnchorIsTheAnchorAndTheSumOfItsNumbers) {
    struct Chain {
        const char* name;
        const char* duration;
        const char* time;  // each folds to the instant 2 after a's start
    };
    const Chain chains[] = {
        {"end - 2 - 1", "5", "end - 2 - 1"},
        {"(end - 1) - 1", "4", "(end - 1) - 1"},
        {"end - 6 - 2 - 1", "11", "end - 6 - 2 - 1"},
        {"start + 1 + 1", "5", "start + 1 + 1"},
        {"start + 3 - 1", "5", "start + 3 - 1"},
        {"start + 2 - 0", "5", "start + 2 - 0"},
        {"end - 2 - 0", "4", "end - 2 - 0"},
        {"end - 7/2 - 1/2, quotients of integers", "5", "end - 7/2 - 1/2"},
        {"end - 1/2 - 1/2 at duration 2", "2", "end - 1/2 - 1/2"},
    };
    for (const Chain& chain : chains) {
        const std::string problem = chain_problem(chain.duration, chain.time);
        const std::string a = std::string("0: a() [") + chain.duration + "]\n";
        const std::string after = a + "2.01: b() [1]\n";
        const std::string before = a + "1.99: b() [1]\n";
        const AgreementCase c{chain.name, problem.c_str(), {Answer::Plan}, {},
                              {{after.c_str(), true}, {before.c_str(), false}}};
        expect_agreement(c);
    }
}

// A chain that lands outside the run leaves the action out, named as the
// time it folds to, as one written there is.
TEST(TimeChainsAgreement, AChainOutsideTheRunNeverRuns) {
    struct Chain {
        const char* name;
        const char* duration;
        const char* time;
        const char* warning;
    };
    const Chain chains[] = {
        {"start + 1 - 2", "2", "start + 1 - 2",
         "Action a never runs: [(start - 1)] (p := true) falls before its start"},
        {"end - 2 - 1", "2", "end - 2 - 1", "Action a never runs: [(end - 3)] (p := true) falls before its start"},
        {"start + 1 + 1 + 1", "2", "start + 1 + 1 + 1",
         "Action a never runs: [(start + 3)] (p := true) falls after its end"},
    };
    for (const Chain& chain : chains) {
        const std::string problem = chain_problem(chain.duration, chain.time);
        const std::string plan = std::string("0: a() [") + chain.duration + "]\n3: b() [1]\n";
        const AgreementCase c{chain.name, problem.c_str(), {Answer::NoPlan}, {}, {{plan.c_str(), false}}};
        expect_agreement(c);
        expect_warning_from_every_planner(problem, chain.warning);
    }
}

}  // namespace
}  // namespace ruvel::testing
