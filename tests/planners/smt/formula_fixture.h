// A formula factory with a few variables, for the tests of the formula layer
// and the solver adapter.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/environment.h"
#include "planners/smt/smt_factory.h"

namespace ruvel::smt::testing {

// The printed text of a formula.
inline std::string formula_text(Node* n) {
    std::ostringstream out;
    out << print_formula(n);
    return out.str();
}

class FormulaTest : public ::testing::Test {
protected:
    Environment env;
    SmtFactory f{env};
    Node* x = f.make_variable("x", f.integer_type());
    Node* y = f.make_variable("y", f.integer_type());
    Node* r = f.make_variable("r", f.real_type());
    Node* p = f.make_variable("p", f.boolean_type());
    Node* q = f.make_variable("q", f.boolean_type());

    Node* num(long v) { return f.make_rational_constant(rational(v)); }
    Node* integer_num(long v) { return f.make_integer_constant(integer(v)); }
};

}  // namespace ruvel::smt::testing
