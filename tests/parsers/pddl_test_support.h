// Helpers shared by the PDDL reader tests: reading small texts.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"
#include "parsers/pddlparser.h"

namespace ruvel::testing {

// The text as parsed, before name resolution.
inline std::shared_ptr<model::ProblemInstanceImpl> read_pddl(Environment& env, const std::string& text) {
    PddlParser parser(env);
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return parser.read(in);
}

// The text read, resolved and with its initial state closed.
inline std::shared_ptr<model::ProblemInstanceImpl> parse_pddl(Environment& env, const std::string& text) {
    PddlParser parser(env);
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return parser.parse(in);
}

}  // namespace ruvel::testing
