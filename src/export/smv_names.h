// The names the SMV writer can give its variables: identifiers that no SMV
// model checker reads as a keyword or an operator of the model or of its
// LTL formulas.
#pragma once

#include <string>

namespace ruvel {

namespace model {
class ProblemInstanceImpl;
}

// A letter or "_", then letters, digits and "_", and not a word of the SMV
// language (MODULE, VAR, next, init, the temporal operators X, G, F, U and
// the others, the types and built-in functions); SMV tells upper from lower
// case, so x and g are names.
bool is_smv_name(const std::string& name);

// Raises InvalidParameterError naming the first fluent or action of the
// problem whose name is_smv_name refuses: those become variables of the
// model. Other names are not written (objects are numbered).
void check_smv_names(const model::ProblemInstanceImpl& problem);

}  // namespace ruvel
