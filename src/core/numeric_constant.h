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

}  // namespace ruvel::model
