// Prints an LTL expression as SMV text, for the tests of the LTL layer.
#pragma once

#include <string>

#include "export/export_test_support.h"
#include "export/ltl_expression.h"

namespace ruvel::ltl {

inline std::string smv(Node* n) { return ruvel::testing::printed_with<print_ltl_expression>(n); }

}  // namespace ruvel::ltl
