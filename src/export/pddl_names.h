// The names the PDDL writer can put into its files: those its reader reads
// back as the same name.
#pragma once

#include <string>

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}

// A letter or "_", then letters, digits and "_" (the reader turns "-" into
// "_", so a name with "-" would come back as another name), and not a word
// of the language in any case (PDDL readers fold case); a parameter,
// written after "?", may be any such name but "duration".
bool is_pddl_name(const std::string& name, bool is_parameter);

// Raises InvalidParameterError naming the first name of the problem that
// is_pddl_name refuses, or naming two names of one kind (user types,
// predicates and functions, actions, objects, the parameters of one fluent
// or action) that differ only in case: a reader that folds case, as PDDL
// readers do, takes them for one.
void check_pddl_names(const model::ProblemInstanceImpl& problem);

// A name for a symbol the writer adds: `base` when no name of the problem
// equals it once case is folded, else `base` followed by the first number
// from 0 that makes it so.
std::string free_pddl_name(const model::ProblemInstanceImpl& problem, const std::string& base);

}  // namespace ruvel
