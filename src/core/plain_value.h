// Whether an expression is a value through and through. The factory counts a
// set literal as a constant whatever it holds, so `{pos}` (a fluent) and
// `{c}` (a constant as parsed) look like values while they are expressions
// still to read.
#pragma once

#include "core/node.h"

namespace ruvel::model {

class ExpressionFactory;

// A number, a truth value, an object, or a set whose elements are values.
bool is_plain_value(const ExpressionFactory& f, Node* n);

}  // namespace ruvel::model
