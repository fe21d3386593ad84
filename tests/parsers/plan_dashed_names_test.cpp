// A plan step that names a PDDL action or object with the "-" of its domain:
// plans name them with "_", and the refusal says so.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/pddl_test_support.h"
#include "parsers/ttp_parser.h"

namespace ruvel {
namespace {

using testing::error_text;

// Reads plan texts with TTPParser against one small PDDL problem and compares the exact text of
// each refusal. Every text gets its own parser and stream, while the environment and the problem
// are shared, so a refused plan must leave both fit for the next one. The last read must succeed,
// which shows that the problem itself accepts a well-named step.
std::string plan_error(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                       const std::string& plan) {
    return error_text([&] {
        TTPParser parser(env, problem);
        std::istringstream in(plan);
        parser.parse(in);
    });
}

TEST(PlanDashedNames, AStepNamingADashedNameIsRefusedWithTheNameToUse) {
    Environment env;
    // The text mixes upper and lower case between declaration and use, so the messages show which
    // spelling is reported: the declared one with "_" for "-", as in action_Drive_To.
    auto problem = testing::parse_pddl(
        env,
        "(define (domain Trip) (:requirements :strips :typing :durative-actions) (:types Place Vehicle)\n"
        " (:predicates (Loc ?v - vehicle ?p - place))\n"
        " (:durative-action Drive-To :parameters (?v - vehicle ?from - place ?to - place)\n"
        "  :duration (= ?duration 2) :condition (at start (loc ?v ?from))\n"
        "  :effect (and (at start (not (loc ?v ?from))) (at end (loc ?v ?to)))))\n"
        "(define (problem TripP) (:domain trip) (:objects home loc-1 - place car1 - vehicle)\n"
        " (:init (loc car1 home)) (:goal (loc car1 loc-1)))\n");
    struct Case {
        const char* plan;
        const char* message;
    };
    const Case cases[] = {
        {"0: action_drive-to(car1, home, loc_1) [2]\n",
         "ParserError: The action name 'action_drive-to' has a '-'; the plan names it 'action_Drive_To' at line 1"},
        {"; a comment\n0: action_drive_to(car1, home, loc-1) [2]\n",
         "ParserError: The object name 'loc-1' has a '-'; the plan names it 'loc_1' at line 2"},
        {"0: action_drive_to(car1, ho-me, loc_1) [2]\n",
         "ParserError: The object name 'ho-me' has a '-', which no object name of the problem has at line 1"},
        {"0: action_fly-to(car1, home, loc_1) [2]\n",
         "ParserError: The action name 'action_fly-to' has a '-', which no action name of the problem has at line 1"},
        // Other faults keep their messages.
        {"0: action_drive_to(car1, home) [2]\n",
         "ParserError: Wrong number of parameters: action_Drive_To takes 3, the step gives 2 at line 1"},
        {"0: action_drive_to(car1, home, -loc) [2]\n",
         "ParserError: Action parameters not correct: '-loc' is no argument at line 1"},
        // A plan as PDDL plans are written is named with the step to write.
        {"0.000: (drive-to car1 home loc-1) [2.000]\n",
         "ParserError: The step is written as a PDDL plan writes it, '(drive-to car1 home loc-1)'; this reader reads "
         "'action_Drive_To(car1, home, loc_1)' at line 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_error(env, problem, c.plan), c.message) << c.plan;
    TTPParser parser(env, problem);
    // DRIVE_TO and LOC_1 must find Drive_To and loc_1 whatever their case. The entries of steps()
    // are start times, so the 1 below is the single start 0.
    std::istringstream in("0: action_DRIVE_TO(car1, home, LOC_1) [2]\n");
    EXPECT_EQ(parser.parse(in)->steps().size(), 1u);
}

}  // namespace
}  // namespace ruvel
