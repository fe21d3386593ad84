// Reading integer and rational constant nodes as numbers, for the code that
// works with both alike (time points, durations, arithmetic folding).
#pragma once

#include <optional>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel::model {

class ExpressionFactory;

// Whether `n` is an integer or a rational constant.
bool is_numeric_constant(const ExpressionFactory& f, Node* n);
// The value of an integer or rational constant as a rational; any other node
// raises the factory's InvalidParameterError "An integer constant was
// expected".
rational numeric_value(const ExpressionFactory& f, Node* n);
// The value of `n` when it is an integer or rational constant, else none.
std::optional<rational> numeric_constant(const ExpressionFactory& f, Node* n);
// -1, 0 or 1 as the numeric constant a is below, equal to or above b: two
// integers compare as integers, any other pair as rationals (raising as
// numeric_value for another node).
int compare_numeric_constants(const ExpressionFactory& f, Node* a, Node* b);

}  // namespace ruvel::model
