// The names a writer puts into its text for a problem, and the check that
// each is one the matching reader can read back.
#pragma once

#include <functional>
#include <string>

namespace ruvel::model {

class ProblemInstanceImpl;

// Calls `visit` with what each name names ("user type", "fluent",
// "constant", "action", "parameter", "instance", "label") and the name: the
// user types at any depth with their members, the problem's fluents,
// constants, actions and instances, the parameters of all of these, and the
// labels and quantified variables in the statements. A name may come more
// than once.
void for_each_problem_name(const ProblemInstanceImpl& problem,
                           const std::function<void(const char* what, const std::string& name)>& visit);

// The name as it can be shown in a message: bytes outside printable ASCII
// are written as \xNN.
std::string shown_name(const std::string& name);

// Raises InvalidParameterError "The <what> name '<name>' cannot be written
// in <format>: <rule>" for the first name `readable` refuses.
void check_problem_names(const ProblemInstanceImpl& problem, const char* format, const char* rule,
                         const std::function<bool(const char* what, const std::string& name)>& readable);

// A letter or "_", then letters, digits and "_": the names both readers
// take as they stand.
bool is_identifier(const std::string& name);

// The name as a reader that does not tell upper from lower case (as PDDL
// readers do not) takes it: ASCII letters in lower case.
std::string case_folded(const std::string& name);

// ANML: an identifier that is not a word of the language.
bool is_anml_name(const std::string& name);
void check_anml_names(const ProblemInstanceImpl& problem);

}  // namespace ruvel::model
