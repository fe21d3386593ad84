// The `validate` and `convert-to` actions of the front end.
//
//   ruvel validate --plan PLAN FILE            (or --pddl DOMAIN PROBLEM)
//   ruvel convert-to --target pddl --output-domain D --output-problem P FILE
//   ruvel convert-to --target smv --output-model M FILE
#pragma once

#include <string>
#include <vector>

namespace ruvel {
class Environment;
}

namespace ruvel::cli {

// Validates the time-triggered plan named by the option "plan" against the
// problem: exit status 0 for a valid plan ("The plan is valid" on standard
// output), 1 for an invalid one with the reason on standard error, 2 when
// the plan could not be checked (missing or unreadable input; errors of the
// readers and of the validator propagate as exceptions).
int validate(Environment& env, const std::vector<std::string>& input_files);

// Writes the problem in the format named by the option "target": "pddl" to
// the files of "output-domain" and "output-problem", "smv" (or "ltl") to the
// file of "output-model"; without output files the texts go to standard
// output. Every text is printed before any file is written, and the PDDL
// pair is written all or nothing; two output paths that name one file, and
// an output that names an input file, are refused before the input is
// read. Exit status 0, or 2 with the reason on standard error.
int convert_to(Environment& env, const std::vector<std::string>& input_files);

}  // namespace ruvel::cli
