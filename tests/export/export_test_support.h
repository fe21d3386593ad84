// Helpers shared by the export and validation tests: the competition
// problems (competition_problems.h), reading PDDL files and plan texts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "competition_problems.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddlparser.h"
#include "parsers/ttp_parser.h"

namespace ruvel::testing {

// A domain file and a problem file read as one problem.
inline std::shared_ptr<model::ProblemInstanceImpl> read_pddl_files(Environment& env, const std::string& domain,
                                                                   const std::string& problem) {
    ConcatIfStream joined({domain, problem});
    joined.stream().unsetf(std::ios::skipws);
    PddlParser parser(env);
    return parser.parse(joined.stream());
}

// Domain and problem texts read as one problem.
inline std::shared_ptr<model::ProblemInstanceImpl> read_pddl_texts(Environment& env, const std::string& domain,
                                                                   const std::string& problem) {
    std::istringstream in(domain + problem);
    in.unsetf(std::ios::skipws);
    PddlParser parser(env);
    return parser.parse(in);
}

// The text a printer wrapper (print_ltl_expression, print_pddl_expression,
// print_expression) writes for a node.
template <typename Printer>
std::string printed_with(Node* n) {
    std::ostringstream out;
    out << Printer(n);
    return out.str();
}

// A time-triggered plan written as plan text for the problem.
inline std::shared_ptr<TimeTriggeredPlan> read_plan(Environment& env,
                                                    std::shared_ptr<model::ProblemInstanceImpl> problem,
                                                    const std::string& text) {
    TTPParser parser(env, problem);
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return parser.parse(in);
}

}  // namespace ruvel::testing
